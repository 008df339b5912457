/*
 * Builds the haptic motor requests and decodes their replies. Most requests grow byte by byte from
 * head and are closed by finish; the two that carry a caller's bytes go through withData, which
 * limits their length. A waveform update runs as startHapticUpdate, then sendHapticData for
 * successive offsets, then stopHapticUpdate, and the caller keeps that order because nothing is
 * remembered here. Decoders of replies with a status return the raw number together with its text.
 */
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
hid::OutReport finish(const Bytes& bytes) { return buildReport(ByteView(bytes)); }

hid::OutReport withData(TouchCommand command, std::initializer_list<std::uint8_t> fields, ByteView bytes,
                        const char* what) {
  // Two header bytes, two field bytes and 60 data bytes make 64. Both callers pass exactly two
  // fields; a third would need a lower limit. The 60 in the message is written out and has to
  // follow kHapticStreamChunk.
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
  // The field is two bytes wide, so kHapticMaxFileSize, 0xFFFF, is the largest size it can carry.
  appendU16le(b, size);
  return finish(b);
}

hid::OutReport sendHapticData(std::uint32_t offset, ByteView bytes) {
  const hid::OutReport out =
      withData(TouchCommand::SendHapticData, {lowByte(offset), highByte(offset)}, bytes, "A haptic data chunk");
  // The request holds the offset in bytes 2-3, but in the reply byte 2 is the status and the
  // offset stands in bytes 4-5. Matching it ties an acknowledgement to its own chunk, so a late
  // one for an earlier chunk does not count.
  return {out.bytes, hid::ReplyMatch(out.match).moved(out.bytes, 2, 4, 2)};  // the offset, two bytes later
}

hid::OutReport stopHapticUpdate(std::uint32_t size) {
  Bytes b = head(TouchCommand::StopHapticUpdate);
  appendU16le(b, size);
  return finish(b);
}

hid::OutReport hapticRealTime(int control, int index, ByteView bytes) {
  // The casts keep the low byte, so an index of 257 would go out as 1.
  return withData(TouchCommand::HapticRealTime, {static_cast<std::uint8_t>(control), static_cast<std::uint8_t>(index)},
                  bytes, "A haptic stream piece");
}

hid::OutReport hapticFunction(const HapticFunction& f) {
  Bytes b = head(TouchCommand::HapticFunction);
  b.push_back(static_cast<std::uint8_t>(f.play));
  b.push_back(static_cast<std::uint8_t>(f.index));
  // The play form decides what follows byte 3; a form without a branch here sends just play and
  // index. Form 2 puts time in bytes 4-5 and loop in 6-7, while form 4 puts wave and gain first
  // and so moves time to 6-7 and loop to 8-9.
  if (f.play == kPlayTimed) {
    appendU16le(b, static_cast<std::uint32_t>(f.time));
    appendU16le(b, static_cast<std::uint32_t>(f.loop));
  } else if (f.play == kPlayWave) {
    b.push_back(static_cast<std::uint8_t>(f.wave));
    b.push_back(static_cast<std::uint8_t>(f.gain));
    appendU16le(b, static_cast<std::uint32_t>(f.time));
    appendU16le(b, static_cast<std::uint32_t>(f.loop));
  } else if (f.play == kPlayShortData || f.play == kPlayLongData) {
    const std::size_t n = f.play == kPlayShortData ? kShortDataSize : kLongDataSize;
    // Starts zeroed at the full size, so 8 given bytes in form 5 are followed by 12 zeros. The min
    // below keeps the copy within both buffers.
    Bytes data(n, 0);
    std::copy_n(f.data.begin(), std::min(n, f.data.size()), data.begin());
    b.insert(b.end(), data.begin(), data.end());
  }
  return finish(b);
}

hid::OutReport getHapticRuntimeStatus() {
  // Reading and switching share one sub-command, and byte 2 tells them apart.
  return buildReport({kGroup, byteOf(TouchCommand::HapticRuntime), byteOf(HapticRuntimeAction::Read)});
}

hid::OutReport setLocalHapticSwitch() {
  // This flips the setting rather than setting it, so sending it twice restores the old state.
  // switchData reads the resulting state from the reply.
  return buildReport({kGroup, byteOf(TouchCommand::HapticRuntime), byteOf(HapticRuntimeAction::Switch)});
}

// This reply has no status byte, so its fields begin at byte 2: two single bytes, then three
// 16-bit numbers.
HapticParams hapticParamsData(ByteView r) { return {at(r, 2), at(r, 3), u16leAt(r, 4), u16leAt(r, 6), u16leAt(r, 8)}; }

std::array<HapticPosition, kHapticMotorCount> hapticPositionsData(ByteView r) {
  std::array<HapticPosition, kHapticMotorCount> out{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    // Motor 15 starts at 2 + 15 * 4 = 62, so its row is the last pair inside the report.
    const std::size_t at0 = kPositionsAt + k * kPositionSize;
    // The last motor's column lies past the 64 bytes: at() reads it as 0.
    out[k] = {u16leAt(r, at0), u16leAt(r, at0 + 2)};
  }
  return out;
}

HapticReply sizeOrOffsetData(ByteView r) { return {at(r, kStatusAt), hapticStatusText(at(r, kStatusAt)), u16leAt(r, kValueAt)}; }
HapticReply indexData(ByteView r) { return {at(r, kStatusAt), hapticStatusText(at(r, kStatusAt)), at(r, kIndexAt)}; }
HapticReply statusData(ByteView r) { return {at(r, kStatusAt), hapticStatusText(at(r, kStatusAt)), 0}; }

HapticRuntimeStatus runtimeStatusData(ByteView r) {
  HapticRuntimeStatus out;
  // Begins at byte 3 because byte 2 repeats the requested action. The order kept here matters:
  // localHapticOn looks at the first entry.
  for (std::size_t i = 0; i < kRuntimeFields; ++i) out.status.push_back(at(r, kRuntimeAt + i));
  return out;
}

HapticSwitchReply switchData(ByteView r) {
  // The wire byte says whether the local feedback is off, so 0 becomes true here.
  return {at(r, kSwitchStatusAt), hapticStatusText(at(r, kSwitchStatusAt)), at(r, kSwitchStateAt) == 0};
}

}  // namespace touchProtocol

}  // namespace quorvex::proto
