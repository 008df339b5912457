/*
 * Builds the request reports for macros and turns the replies back into records and events. A
 * macro travels as one mode record plus pages of event words, and requests and replies share the
 * byte offsets below. setMacroData packs its events through encodeMacroWord and macroRecData
 * unpacks them through decodeMacroWord, so those two must stay inverse to one another.
 * macroPageCount tells a caller how many pages to go through. No state is kept here: the builders
 * return a report together with the byte positions its reply has to repeat.
 */
#include "device/protocol/macro_protocol.h"

#include <cstdint>
#include <string>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "util/errors.h"

namespace quorvex::proto {

namespace {
constexpr std::uint8_t kGroup = byteOf(CommandGroup::Macro);
constexpr std::size_t kIdAt = 2;
constexpr std::size_t kValidAt = 3;
constexpr std::size_t kActNumAt = 4;
constexpr std::size_t kRepNumAt = 6;
constexpr std::size_t kModeAt = 8;
// In data reports byte 3 is the page number; in mode reports the same byte is the valid flag.
constexpr std::size_t kOffsetAt = 3;
constexpr std::size_t kWordsAt = 4;
constexpr std::size_t kWordSize = 4;
constexpr std::uint32_t kStatusBit = 1u << 31;
constexpr int kDelayShift = 16;

}  // namespace

std::array<std::uint8_t, 4> encodeMacroWord(const MacroEvent& e) {
  // Must come before the casts below: a delay of 32768 would shift into bit 31 and turn the event
  // into a key-down.
  if (e.delay < 0 || e.delay > kMacroMaxDelay) throw DeviceError("Delay 超过最大值 32767");
  if (e.keyCode < 0 || e.keyCode > kMacroMaxKeycode) throw DeviceError("Keycode 超过最大值 0xFFFF");
  // Status 1, delay 10 and keycode 4 give 0x800A0004, sent as 04 00 0A 80.
  const std::uint32_t word = (e.status == 1 ? kStatusBit : 0u) |
                             (static_cast<std::uint32_t>(e.delay) << kDelayShift) |
                             static_cast<std::uint32_t>(e.keyCode);
  return u32le(word);
}

MacroEvent decodeMacroWord(ByteView w) {
  const std::uint32_t word = readU32le(at(w, 0), at(w, 1), at(w, 2), at(w, 3));
  // After the shift the status bit sits at bit 15, and the 15-bit mask removes it: 0x800A becomes
  // 10.
  return {(word & kStatusBit) ? 1 : 0, (word >> kDelayShift) & kMacroMaxDelay, word & kMacroMaxKeycode};
}

int macroPageCount(std::size_t actNum) {
  // Rounds up: 15 events give 29 / 15 = 1 page, 16 give 30 / 15 = 2, and 0 give 14 / 15 = 0.
  return static_cast<int>((actNum + kMacroEventsPerPage - 1) / kMacroEventsPerPage);
}

namespace macroProtocol {

hid::OutReport macroMode(int macroId) {
  return hid::echoing(buildReport({kGroup, byteOf(MacroCommand::GetMacroMode), macroId}), {kIdAt});
}

hid::OutReport setMacroMode(const MacroModeRecord& m) {
  const auto act = u16le(static_cast<std::uint32_t>(m.actNum));
  const auto rep = u16le(static_cast<std::uint32_t>(m.repNum));
  return hid::echoing(buildReport({kGroup, byteOf(MacroCommand::SetMacroMode), m.macroId, m.valid ? 1 : 0, act[0],
                                   act[1], rep[0], rep[1], m.mode}),
                      {kIdAt});
}

hid::OutReport macroData(int macroId, int offset) {
  // Matching the page as well as the id keeps a late reply for another page from being taken for
  // this one.
  return hid::echoing(buildReport({kGroup, byteOf(MacroCommand::GetMacro), macroId, offset}), {kIdAt, kOffsetAt});
}

hid::OutReport setMacroData(int macroId, int offset, const std::vector<MacroEvent>& actions) {
  // Four header bytes and 15 words of four bytes fill the 64-byte report exactly.
  if (actions.size() > kMacroEventsPerPage) {
    throw DeviceError("A macro page holds at most 15 events, not " + std::to_string(actions.size()));
  }
  Bytes bytes{kGroup, byteOf(MacroCommand::SetMacro), static_cast<std::uint8_t>(macroId),
              static_cast<std::uint8_t>(offset)};
  for (const MacroEvent& e : actions) {
    for (std::uint8_t b : encodeMacroWord(e)) bytes.push_back(b);
  }
  return hid::echoing(buildReport(ByteView(bytes)), {kIdAt, kOffsetAt});
}

MacroModeRecord macroModeRecData(ByteView r) {
  return {at(r, kIdAt), at(r, kValidAt) == 1, readU16le(at(r, kActNumAt), at(r, kActNumAt + 1)),
          readU16le(at(r, kRepNumAt), at(r, kRepNumAt + 1)), at(r, kModeAt)};
}

MacroPage macroRecData(ByteView r) {
  MacroPage page{at(r, kIdAt), at(r, kOffsetAt), {}};
  page.macros.reserve(kMacroEventsPerPage);
  // The reply carries no event count, so every slot is decoded, the last from bytes 60-63. The
  // actNum of the mode record tells how many are real.
  for (std::size_t i = 0; i < kMacroEventsPerPage; ++i) {
    const std::size_t from = kWordsAt + i * kWordSize;
    const std::array<std::uint8_t, 4> word{at(r, from), at(r, from + 1), at(r, from + 2), at(r, from + 3)};
    page.macros.push_back(decodeMacroWord(word));
  }
  return page;
}

}  // namespace macroProtocol

}  // namespace quorvex::proto
