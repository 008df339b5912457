/*
 * Builds the requests for connection info and sleep times and decodes their replies. The two read
 * decoders check the length first, because at() yields 0 past the end and a cut-off reply would
 * otherwise pass as USB with an empty battery. Both sleep replies have the same layout, so
 * getSleepTimeData adds its check and then relies on getSetSleepTimeData.
 */
#include "device/protocol/three_mode_protocol.h"

#include <array>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "util/errors.h"

namespace quorvex::proto {

namespace {
constexpr int kGroup = byteOf(CommandGroup::ThreeMode);
constexpr std::size_t kModeAt = 2;
constexpr std::size_t kChargeAt = 3;
constexpr std::size_t kBatteryAt = 4;
constexpr std::size_t kShallowAt = 2;
constexpr std::size_t kDeepAt = 6;
// The sizes follow from the last field of each record: 4 + 1 = 5 and 6 + 4 = 10 bytes.
constexpr std::size_t kInfoSize = kBatteryAt + 1;
constexpr std::size_t kSleepSize = kDeepAt + 4;

std::uint32_t u32At(ByteView r, std::size_t i) { return readU32le(at(r, i), at(r, i + 1), at(r, i + 2), at(r, i + 3)); }

void requireSize(ByteView r, std::size_t size) {
  if (r.size() < size) throw DeviceError(kShortReplyText);
}
}  // namespace

namespace threeModeProtocol {

hid::OutReport getBasicInfo() { return buildReport({kGroup, byteOf(ThreeModeCommand::GetBasicInfo)}); }

WirelessInfo getBasicInfoData(ByteView r) {
  requireSize(r, kInfoSize);
  return {at(r, kModeAt), at(r, kChargeAt), at(r, kBatteryAt)};
}

hid::OutReport setSleepTime(const SleepTimes& t) {
  // Lowest byte first: 300 minutes goes out as 2C 01 00 00.
  const auto shallow = u32le(t.shallowSleepTime);
  const auto deep = u32le(t.deepSleepTime);
  return buildReport({kGroup, byteOf(ThreeModeCommand::SetSleepTime), shallow[0], shallow[1], shallow[2], shallow[3],
                      deep[0], deep[1], deep[2], deep[3]});
}

// Has no length check of its own; bytes absent from the reply count as 0.
SleepTimes getSetSleepTimeData(ByteView r) { return {u32At(r, kShallowAt), u32At(r, kDeepAt)}; }

hid::OutReport getSleepTime() { return buildReport({kGroup, byteOf(ThreeModeCommand::GetSleepTime)}); }

SleepTimes getSleepTimeData(ByteView r) {
  requireSize(r, kSleepSize);
  return getSetSleepTimeData(r);
}

std::string getModeName(int mode) {
  static const std::array<const char*, 5> names = {"USB", "2.4G", "蓝牙1", "蓝牙2", "蓝牙3"};
  // Must precede the cast, which would turn a negative mode into a huge index.
  if (mode < 0 || mode >= static_cast<int>(names.size())) return "未知模式";
  return names[static_cast<std::size_t>(mode)];
}

}  // namespace threeModeProtocol

}  // namespace quorvex::proto
