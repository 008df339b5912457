/*
 * Builds the Displayer group's requests and decodes the two replies that carry an answer. Requests
 * leave through one helper that pairs them with a reply by group. An animation transfer starts
 * with gif, whose reply goes through gifAccepted, and continues with one upgradeFlash report per
 * chunk.
 */
#include "device/protocol/displayer_protocol.h"

#include <algorithm>
#include <string>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "util/errors.h"

namespace quorvex::proto {

namespace {
constexpr int kGroup = byteOf(CommandGroup::Displayer);
constexpr std::size_t kFlagAt = 1;
constexpr std::size_t kTypeAt = 2;
constexpr std::size_t kSlotsAt = 3;
constexpr std::size_t kStatusAt = 3;
constexpr std::size_t kAddressAt = 2;
constexpr std::size_t kLengthAt = 6;
constexpr std::size_t kDataAt = 8;
// Eight header bytes and a full chunk must fill the report exactly: 8 + 56 = 64.
static_assert(kDataAt + kDisplayerChunkSize == kReportSize);

hid::OutReport request(Report bytes) { return {bytes, hid::ReplyMatch::groupOf(bytes)}; }
}  // namespace

namespace displayerProtocol {

hid::OutReport info() { return request(buildReport({kGroup, byteOf(DisplayerCommand::Info)})); }

DisplayerInfo infoData(ByteView reply) {
  if (at(reply, kFlagAt) == kDisplayerRefused) return {};
  return {true, at(reply, kTypeAt), at(reply, kSlotsAt)};
}

hid::OutReport gif(int slot, int frameCount, std::uint32_t frameSize) {
  // Low byte first: a size of 76800 (0x12C00) goes out as 00 2C 01 00.
  const auto size = u32le(frameSize);
  return request(buildReport({kGroup, byteOf(DisplayerCommand::GIF), slot, frameCount, size[0], size[1], size[2], size[3]}));
}

bool gifAccepted(ByteView reply) { return at(reply, kStatusAt) != kDisplayerRefused; }

hid::OutReport upgradeFlash(std::uint32_t address, ByteView chunk) {
  if (chunk.size() > kDisplayerChunkSize) {
    throw DeviceError("UpgradeFlash: a chunk holds at most 56 bytes, got " + std::to_string(chunk.size()));
  }
  Report bytes{};
  bytes[kGroupByte] = static_cast<std::uint8_t>(kGroup);
  bytes[kCommandByte] = byteOf(DisplayerCommand::UpgradeFlash);
  putU32le(bytes, kAddressAt, address);
  putU16le(bytes, kLengthAt, static_cast<std::uint32_t>(chunk.size()));
  const auto end = std::copy(chunk.begin(), chunk.end(), bytes.begin() + kDataAt);
  // A 10-byte chunk takes bytes 8 to 17 and 0xFF fills 18 to 63; only the length field tells data
  // from padding.
  std::fill(end, bytes.end(), std::uint8_t{0xFF});
  return request(bytes);
}

hid::OutReport bootAnimation(int slot) {
  return request(buildReport({kGroup, byteOf(DisplayerCommand::bootAnimation), slot}));
}

}  // namespace displayerProtocol

}  // namespace quorvex::proto
