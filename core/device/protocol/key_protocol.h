#pragma once
// LayoutAndKey group (3): key geometry, keycodes per layer, factory keycodes. Reading and writing
// are separate sub-commands; no crwType byte. Replies echo group and sub-command.
//
//   getKeyLayoutStyle    3 5 row                 ^ 3 5 row style(21 x u16) from byte 3
//   getKeyLayout         3 1 layer row           ^ 3 1 layer row keycode(30 x u16), 21 kept
//   setKeyLayout         3 2 layer row keycode(n x u16, at most 30)
//                                                ^ as getKeyLayout
//   getKeyCode           3 3 layer row col       ^ 3 3 layer row col keycode(u16)
//   setKeyCode           3 4 layer row col keycode(u16)
//                                                ^ as getKeyCode, the stored keycode
//   getDefaultKeyLayout  3 6 (system<<4|fn) row  ^ 3 6 (system<<4|fn) row keycode(30 x u16), 21 kept
//
// Row, column, layer and system are written as single bytes (low eight bits) and keycodes as
// 16 bits (a larger value keeps its low 16 bits); nothing is range-checked. Decoders read what
// arrives and check no echo.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

// One matrix position's key style word, decoded. Positions in key units.
struct KeyStyle {
  double row = 0;  // vertical position (bits 15-11) / 4
  double col = 0;  // horizontal position (bits 10-4) / 4
  int ratio = 0;   // size code (bits 3-0); 0 = no key here
  std::string type = "key";  // "knob" (12), "screen" (13-15) or "key"
  bool operator==(const KeyStyle&) const = default;
};

struct KeyLayoutStyle {
  std::vector<KeyStyle> keyLayoutStyle;  // 21, index = column
};

// A row of keycodes on one layer (getKeyLayout, setKeyLayout).
struct KeyLayoutRow {
  int layer = 0;
  int row = 0;
  std::vector<std::uint16_t> keyboardLayout;  // 21, index = column
};

// One key's keycode on one layer (getKeyCode, setKeyCode).
struct KeyCodeEntry {
  int layer = 0;
  int row = 0;
  int col = 0;
  std::uint16_t keycode = 0;
  bool operator==(const KeyCodeEntry&) const = default;
};

// A row of factory keycodes for one OS mode and layer.
struct DefaultKeyLayoutRow {
  int system = 0;  // 0 Windows, 1 Mac
  int fn = 0;      // layer 0-3
  int row = 0;
  std::vector<std::uint16_t> keyCodes;  // 21, index = column
};

namespace keyProtocol {

inline constexpr int kKnobSize = 12;
inline constexpr int kFirstScreenSize = 13;

// "knob" for size code 12, "screen" for 13-15, "key" for every other code.
std::string keyStyleType(int ratio);
KeyStyle decodeKeyStyle(std::uint16_t word);

hid::OutReport getKeyLayoutStylePack(int row);
KeyLayoutStyle keyLayoutStyleResult(ByteView reply);

hid::OutReport getKeyLayoutPack(int layer, int row);
// Keycodes from column 0; those past the 30th do not fit and are dropped.
hid::OutReport setKeyLayoutPack(int layer, int row, std::span<const std::uint32_t> keycodes);
KeyLayoutRow keyLayoutResult(ByteView reply);

hid::OutReport getKeyCodePack(int layer, int row, int col);
hid::OutReport setKeyCodePack(int layer, int row, int col, std::uint32_t keycode);
KeyCodeEntry keyCodeResult(ByteView reply);

// Byte 2 packs the OS mode in the high nibble and the layer in the low one.
hid::OutReport getDefaultKeyLayoutPack(int system, int fn, int row);
DefaultKeyLayoutRow getDefaultKeyLayoutResult(ByteView reply);

}  // namespace keyProtocol

}  // namespace quorvex::proto
