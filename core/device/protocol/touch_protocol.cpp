#include "device/protocol/touch_protocol.h"

#include <algorithm>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "device/protocol/voice_protocol.h"
#include "util/errors.h"

namespace quorvex::proto {

namespace {

constexpr std::uint8_t kGroup = byteOf(CommandGroup::Touch);
constexpr std::size_t kStatusAt = 2;
constexpr std::size_t kIndexAt = 3;
constexpr std::size_t kValueAt = 4;
constexpr std::size_t kPositionsAt = 2;
constexpr std::size_t kPositionSize = 4;
constexpr std::size_t kRuntimeAt = 3;
constexpr std::size_t kRuntimeFields = 3;
constexpr std::size_t kSwitchStatusAt = 3;  // byte 2 echoes the action
constexpr std::size_t kSwitchStateAt = 4;
// Data bytes of the play forms that carry raw data.
constexpr int kPlayShortData = 5;
constexpr int kPlayLongData = 6;
constexpr std::size_t kShortDataSize = 20;
constexpr std::size_t kLongDataSize = 40;
constexpr int kPlayTimed = 2;
constexpr int kPlayWave = 4;

Bytes head(TouchCommand command) { return {kGroup, byteOf(command)}; }
void put16(Bytes& out, std::uint32_t v) {
  const auto b = u16le(v);
  out.insert(out.end(), b.begin(), b.end());
}
hid::OutReport finish(const Bytes& bytes) { return buildReport(ByteView(bytes)); }
int u16At(ByteView r, std::size_t i) { return readU16le(at(r, i), at(r, i + 1)); }

hid::OutReport withData(TouchCommand command, std::initializer_list<std::uint8_t> fields, ByteView bytes,
                        const char* what) {
  if (bytes.size() > kHapticStreamChunk) {
    throw DeviceError(std::string(what) + " holds at most 60 bytes, not " + std::to_string(bytes.size()));
  }
  Bytes b = head(command);
  b.insert(b.end(), fields.begin(), fields.end());
  b.insert(b.end(), bytes.begin(), bytes.end());
  return finish(b);
}

}  // namespace

namespace touchProtocol {

hid::OutReport getHapticParams() { return finish(head(TouchCommand::GetHapticParams)); }
hid::OutReport getHapticListAndPosition() { return finish(head(TouchCommand::GetHapticListAndPosition)); }

hid::OutReport startHapticUpdate(std::uint32_t size) {
  Bytes b = head(TouchCommand::StartHapticUpdate);
  put16(b, size);
  return finish(b);
}

hid::OutReport sendHapticData(std::uint32_t offset, ByteView bytes) {
  const hid::OutReport out =
      withData(TouchCommand::SendHapticData, {lowByte(offset), highByte(offset)}, bytes, "A haptic data chunk");
  return {out.bytes, hid::ReplyMatch(out.match).moved(out.bytes, 2, 4, 2)};  // the offset, two bytes later
}

hid::OutReport stopHapticUpdate(std::uint32_t size) {
  Bytes b = head(TouchCommand::StopHapticUpdate);
  put16(b, size);
  return finish(b);
}

hid::OutReport hapticRealTime(int control, int index, ByteView bytes) {
  return withData(TouchCommand::HapticRealTime, {static_cast<std::uint8_t>(control), static_cast<std::uint8_t>(index)},
                  bytes, "A haptic stream piece");
}

hid::OutReport hapticFunction(const HapticFunction& f) {
  Bytes b = head(TouchCommand::HapticFunction);
  b.push_back(static_cast<std::uint8_t>(f.play));
  b.push_back(static_cast<std::uint8_t>(f.index));
  if (f.play == kPlayTimed) {
    put16(b, static_cast<std::uint32_t>(f.time));
    put16(b, static_cast<std::uint32_t>(f.loop));
  } else if (f.play == kPlayWave) {
    b.push_back(static_cast<std::uint8_t>(f.wave));
    b.push_back(static_cast<std::uint8_t>(f.gain));
    put16(b, static_cast<std::uint32_t>(f.time));
    put16(b, static_cast<std::uint32_t>(f.loop));
  } else if (f.play == kPlayShortData || f.play == kPlayLongData) {
    const std::size_t n = f.play == kPlayShortData ? kShortDataSize : kLongDataSize;
    Bytes data(n, 0);
    std::copy_n(f.data.begin(), std::min(n, f.data.size()), data.begin());
    b.insert(b.end(), data.begin(), data.end());
  }
  return finish(b);
}

hid::OutReport getHapticRuntimeStatus() {
  return buildReport({kGroup, byteOf(TouchCommand::HapticRuntime), byteOf(HapticRuntimeAction::Read)});
}

hid::OutReport setLocalHapticSwitch() {
  return buildReport({kGroup, byteOf(TouchCommand::HapticRuntime), byteOf(HapticRuntimeAction::Switch)});
}

HapticParams hapticParamsData(ByteView r) { return {at(r, 2), at(r, 3), u16At(r, 4), u16At(r, 6), u16At(r, 8)}; }

std::array<HapticPosition, kHapticMotorCount> hapticPositionsData(ByteView r) {
  std::array<HapticPosition, kHapticMotorCount> out{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    const std::size_t at0 = kPositionsAt + k * kPositionSize;
    // The last motor's column lies past the 64 bytes: at() reads it as 0.
    out[k] = {u16At(r, at0), u16At(r, at0 + 2)};
  }
  return out;
}

HapticReply sizeOrOffsetData(ByteView r) { return {at(r, kStatusAt), hapticStatusText(at(r, kStatusAt)), u16At(r, kValueAt)}; }
HapticReply indexData(ByteView r) { return {at(r, kStatusAt), hapticStatusText(at(r, kStatusAt)), at(r, kIndexAt)}; }
HapticReply statusData(ByteView r) { return {at(r, kStatusAt), hapticStatusText(at(r, kStatusAt)), 0}; }

HapticRuntimeStatus runtimeStatusData(ByteView r) {
  HapticRuntimeStatus out;
  for (std::size_t i = 0; i < kRuntimeFields; ++i) out.status.push_back(at(r, kRuntimeAt + i));
  return out;
}

HapticSwitchReply switchData(ByteView r) {
  return {at(r, kSwitchStatusAt), hapticStatusText(at(r, kSwitchStatusAt)), at(r, kSwitchStateAt) == 0};
}

}  // namespace touchProtocol

nlohmann::json toJson(const HapticParams& v) {
  return {{"drvType", v.drvType}, {"total", v.total}, {"samplingRate", v.samplingRate}, {"f0Pre", v.f0Pre},
          {"version", v.version}};
}

nlohmann::json toJson(const std::array<HapticPosition, kHapticMotorCount>& v) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& p : v) out.push_back({{"row", p.row}, {"col", p.col}});
  return out;
}

nlohmann::json toJson(const HapticReply& v, const char* valueName) {
  nlohmann::json out{{"status", v.status}, {"statusText", v.statusText}};
  if (valueName) out[valueName] = v.value;
  return out;
}

nlohmann::json toJson(const HapticRuntimeStatus& v) { return {{"status", v.status}}; }

nlohmann::json toJson(const HapticSwitchReply& v) {
  return {{"status", v.status}, {"statusText", v.statusText}, {"localHapticOn", v.localHapticOn}};
}

}  // namespace quorvex::proto
