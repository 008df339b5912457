/*
 * Builds the firmware update requests and reads the validation verdict, while the order of the
 * steps and the progress through the image are left to the caller.
 */
#include "device/protocol/system_protocol.h"

#include <algorithm>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"

namespace quorvex::proto::systemProtocol {

namespace {
constexpr int kGroup = byteOf(CommandGroup::FirmwareUpgrade);
constexpr std::size_t kOffsetAt = 2;
constexpr std::size_t kLengthAt = 6;
constexpr std::size_t kDataAt = 8;
constexpr std::size_t kValidAt = 2;
constexpr std::uint8_t kValid = 1;

hid::OutReport command(FirmwareUpgradeCommand c) { return buildReport({kGroup, byteOf(c)}); }
}  // namespace

hid::OutReport appToBootProtocol() { return command(FirmwareUpgradeCommand::AppToBoot); }
hid::OutReport valiDateProtocol() { return command(FirmwareUpgradeCommand::ValiDate); }
hid::OutReport bootToAppProtocol() { return command(FirmwareUpgradeCommand::BootToApp); }

hid::OutReport flashProtocol(std::uint32_t offset, ByteView chunk) {
  // 56 bytes from byte 8 on end at byte 63, so the copy stays inside the report. A longer chunk is
  // cut without notice, so the caller must advance by no more than kFlashChunkSize.
  const std::size_t length = std::min(chunk.size(), kFlashChunkSize);
  Report r = buildReport({kGroup, byteOf(FirmwareUpgradeCommand::Flash)});
  const auto off = u32le(offset);
  std::copy(off.begin(), off.end(), r.begin() + kOffsetAt);
  // Carries the real count, so a last chunk of 10 bytes is announced as 10.
  const auto len = u16le(static_cast<std::uint32_t>(length));
  std::copy(len.begin(), len.end(), r.begin() + kLengthAt);
  std::copy_n(chunk.begin(), length, r.begin() + kDataAt);
  return r;
}

bool valiDateOk(ByteView reply) { return at(reply, kValidAt) == kValid; }

}  // namespace quorvex::proto::systemProtocol
