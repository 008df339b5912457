#pragma once
// Macro group (7): per macro a mode record and its events, 15 event words per report.
//   getMacroMode  7 1 <id>                                        ^ 7 1 <id> valid actNum(2) repNum(2) mode
//   setMacroMode  7 2 <id> valid actNum(2) repNum(2) mode         ^ 7 2 <mode record>
//   getMacroData  7 3 <id> <page>                                 ^ 7 3 <id> <page> word x 15
//   setMacroData  7 4 <id> <page> word x (up to 15)               ^ 7 4 <id> <page> word x 15
// An event word is 32 bits little-endian: bit 31 down (1) or up (0), bits 30..16 the delay in
// milliseconds after the event, bits 15..0 the keycode. Page n holds events 15n .. 15n+14.
#include <array>
#include <cstdint>
#include <vector>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

inline constexpr std::size_t kMacroEventsPerPage = 15;
inline constexpr std::int64_t kMacroMaxDelay = 32767;
inline constexpr std::int64_t kMacroMaxKeycode = 0xFFFF;
// repNum of the modes that repeat while the key is held.
inline constexpr int kMacroHoldRepeat = 65535;

// Wide fields, so that values out of the word's range can be refused rather than cut.
struct MacroEvent {
  int status = 0;  // 1 down, 0 up
  std::int64_t delay = 0;
  std::int64_t keyCode = 0;
  bool operator==(const MacroEvent&) const = default;
};

struct MacroModeRecord {
  int macroId = 0;
  bool valid = false;  // a reply reads as valid only when its byte is 1
  int actNum = 0;
  int repNum = 0;
  int mode = 0;  // play mode 0..5; 4 and 5 repeat while held
  bool operator==(const MacroModeRecord&) const = default;
};

struct MacroPage {
  int macroId = 0;
  int offset = 0;  // page number
  std::vector<MacroEvent> macros;  // always 15; past the macro's end all fields are 0
  bool operator==(const MacroPage&) const = default;
};

// Throws DeviceError "Delay 超过最大值 32767" or "Keycode 超过最大值 0xFFFF" for a value the word
// cannot carry (negative values included); any status other than 1 is up.
std::array<std::uint8_t, 4> encodeMacroWord(const MacroEvent& event);
// `word` holds at least four bytes, lowest first.
MacroEvent decodeMacroWord(ByteView word);

// Number of pages of a macro of `actNum` events; none for an empty macro.
int macroPageCount(std::size_t actNum);

namespace macroProtocol {

hid::OutReport macroMode(int macroId);
hid::OutReport setMacroMode(const MacroModeRecord& record);
hid::OutReport macroData(int macroId, int offset);
// Throws DeviceError for an event the word cannot carry, and for more than 15 events (they would
// not fit the report); nothing is then sent.
hid::OutReport setMacroData(int macroId, int offset, const std::vector<MacroEvent>& actions);

MacroModeRecord macroModeRecData(ByteView reply);
MacroPage macroRecData(ByteView reply);
inline MacroPage getMacroData(ByteView reply) { return macroRecData(reply); }

}  // namespace macroProtocol

}  // namespace quorvex::proto
