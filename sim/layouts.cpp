/*
 * Describes each keyboard as rows of keys, gaps and key sizes, and the Fn layers as lists that
 * pair a key's usage with the code it sends. Builder functions in the unnamed namespace assemble
 * these values, and the public accessors each keep one result in a function-local static. The
 * full-size board is made by extending the tenkeyless one, and the wireless Fn map by extending
 * the standard one, so a change to either base reaches both. Since accessors build on first use,
 * callers need no set-up and may keep the addresses they get.
 */
#include "sim/layouts.h"

namespace quorvex::sim::layouts {
namespace {

// Usage IDs of the USB HID Keyboard/Keypad page, and the few keyboard-function codes the
// layouts place.
enum Usage : std::uint16_t {
  // Only the first name of each run has a value and the rest count up from it, so Z is 0x1D and N1
  // follows at 0x1E. Inserting or reordering a name would shift every later code in its run.
  A = 0x04, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  // Zero comes after nine, as in the usage table, so N0 is 0x27.
  N1 = 0x1E, N2, N3, N4, N5, N6, N7, N8, N9, N0,
  Enter = 0x28, Esc, Backspace, Tab, Space, Minus, Equal, LBracket, RBracket, Backslash, NonUsHash,
  Semicolon, Quote, Grave, Comma, Dot, Slash, Caps,
  F1 = 0x3A, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PrintScreen = 0x46, ScrollLock, Pause, Insert, Home, PageUp, Delete, End, PageDown,
  Right = 0x4F, Left, Down, Up,
  NumLock = 0x53, KpSlash, KpStar, KpMinus, KpPlus, KpEnter, Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8,
  Kp9, Kp0, KpDot, NonUsBackslash, App,
  LCtrl = 0xE0, LShift, LAlt, LGui, RCtrl, RShift, RAlt, RGui,
  // Keyboard functions and consumer keys (code space of the keycode catalogue).
  Fn1 = 0xF101,
  KnobPress = 0x20E2,  // Mute
};

using enum KeySize;

// Rows 0-5 of an ANSI tenkeyless board; the full-size board adds the keypad to their right.
KeyLayout tenkeyless() {
  // The first number of a row is its vertical position, and gaps use the same unit, a quarter of a
  // key width. Rows 1 to 5 lie 4 apart, one key height, while row 0 sits 5 above row 1, which
  // leaves a quarter-key space below the function keys.
  KeyLayout l;
  l.rows[0] = {0, {Esc, gap(4), F1, F2, F3, F4, gap(2), F5, F6, F7, F8, gap(2), F9, F10, F11, F12,
                   gap(1), PrintScreen, ScrollLock, Pause}};
  l.rows[1] = {5, {Grave, N1, N2, N3, N4, N5, N6, N7, N8, N9, N0, Minus, Equal, {Backspace, U2},
                   gap(1), Insert, Home, PageUp}};
  l.rows[2] = {9, {{Tab, U15}, Q, W, E, R, T, Y, U, I, O, P, LBracket, RBracket, {Backslash, U15},
                   gap(1), Delete, End, PageDown}};
  l.rows[3] = {13, {{Caps, U175}, A, S, D, F, G, H, J, K, L, Semicolon, Quote, {Enter, U225}}};
  // The main block is 15 keys wide, as 2.25 + 10 + 2.75. The gap of 5 adds 1.25, so Up starts at
  // 16.25, directly above Down in the next row.
  l.rows[4] = {17, {{LShift, U225}, Z, X, C, V, B, N, M, Comma, Dot, Slash, {RShift, U275}, gap(5), Up}};
  l.rows[5] = {21, {{LCtrl, U125}, {LGui, U125}, {LAlt, U125}, {Space, U625}, {RAlt, U125},
                    {Fn1, U125}, {App, U125}, {RCtrl, U125}, gap(1), Left, Down, Right}};
  return l;
}

KeyLayout fullSize() {
  KeyLayout l = tenkeyless();
  // One entry per matrix row, lined up so that the keypad starts at 18.5 key widths. Row 3 has no
  // navigation keys, so its gap is 14 quarters: 0.25 + 3 + 0.25. The tall plus and Enter reach
  // into the row below, which therefore lists one key fewer.
  const std::array<std::vector<KeySlot>, kMatrixRows> keypad = {{
      {},
      {gap(1), NumLock, KpSlash, KpStar, KpMinus},
      {gap(1), Kp7, Kp8, Kp9, {KpPlus, Tall}},
      {gap(14), Kp4, Kp5, Kp6},
      {gap(5), Kp1, Kp2, Kp3, {KpEnter, Tall}},
      {gap(1), {Kp0, U2}, KpDot},
  }};
  // Appends to the end of the existing row, so the tenkeyless keys keep their places. Row 0 has an
  // empty list and stays as it was.
  for (std::size_t r = 0; r < kMatrixRows; ++r) {
    l.rows[r].slots.insert(l.rows[r].slots.end(), keypad[r].begin(), keypad[r].end());
  }
  return l;
}

// Each row adds up to 16 key widths. In row 3 that is 1.75 + 11 + 1 for the hash key, a gap of
// 1.25 and Page Down.
KeyLayout iso75() {
  KeyLayout l;
  l.rows[0] = {0, {Esc, gap(1), F1, F2, F3, F4, gap(1), F5, F6, F7, F8, gap(1), F9, F10, F11, F12,
                   gap(1), Delete, {KnobPress, Knob}}};
  l.rows[1] = {5, {Grave, N1, N2, N3, N4, N5, N6, N7, N8, N9, N0, Minus, Equal, {Backspace, U2}, Home}};
  l.rows[2] = {9, {{Tab, U15}, Q, W, E, R, T, Y, U, I, O, P, LBracket, RBracket, {Enter, IsoEnter},
                   PageUp}};
  // The lower part of the ISO Enter fills the gap before Page Down.
  l.rows[3] = {13, {{Caps, U175}, A, S, D, F, G, H, J, K, L, Semicolon, Quote, NonUsHash, gap(5),
                    PageDown}};
  l.rows[4] = {17, {{LShift, U125}, NonUsBackslash, Z, X, C, V, B, N, M, Comma, Dot, Slash,
                    {RShift, U175}, Up, End}};
  l.rows[5] = {21, {{LCtrl, U125}, {LGui, U125}, {LAlt, U125}, {Space, U625}, RAlt, Fn1, RCtrl, Left,
                    Down, Right}};
  return l;
}

// Row numbering still starts at 1, so the number row has the same matrix row as on the other
// boards. The screen occupies a slot with keycode 0, since it is not a key.
KeyLayout compact68() {
  KeyLayout l;  // row 0 stays empty
  l.rows[1] = {4, {Esc, N1, N2, N3, N4, N5, N6, N7, N8, N9, N0, Minus, Equal, {Backspace, U2}, Home,
                   gap(1), {0, ScreenTall}}};
  l.rows[2] = {8, {{Tab, U15}, Q, W, E, R, T, Y, U, I, O, P, LBracket, RBracket, {Backslash, U15},
                   PageUp}};
  l.rows[3] = {12, {{Caps, U175}, A, S, D, F, G, H, J, K, L, Semicolon, Quote, {Enter, U225}, PageDown}};
  l.rows[4] = {16, {{LShift, U225}, Z, X, C, V, B, N, M, Comma, Dot, Slash, {RShift, U175}, Up, End}};
  l.rows[5] = {20, {{LCtrl, U125}, {LGui, U125}, {LAlt, U125}, {Space, U625}, RAlt, Fn1, RCtrl, Left,
                    Down, Right}};
  return l;
}

// Each pair is the usage on the main layer and the code that replaces it. Entries for keys a board
// lacks, such as F1 to F12 on the compact one, can stay in this shared list.
KeycodeMap standardFnMap() {
  return {
      // Media keys on the function row.
      {F1, 0x2183}, {F2, 0x20EA}, {F3, 0x20E9}, {F4, 0x20E2}, {F5, 0x20B7}, {F6, 0x20B6},
      {F7, 0x20CD}, {F8, 0x20B5}, {F9, 0x218A}, {F10, 0x2223}, {F11, 0x2194}, {F12, 0x2192},
      // Boards without a function row reach F1-F12 through the number row.
      {N1, F1}, {N2, F2}, {N3, F3}, {N4, F4}, {N5, F5}, {N6, F6}, {N7, F7}, {N8, F8}, {N9, F9},
      {N0, F10}, {Minus, F11}, {Equal, F12},
      // Lighting: mode, brightness and speed; Win lock.
      {Backslash, 0xF300}, {Up, 0xF302}, {Down, 0xF303}, {Left, 0xF305}, {Right, 0xF304},
      {LGui, 0xF209},
  };
}

KeycodeMap wirelessFnMap() {
  // USB, 2.4 GHz and the three Bluetooth hosts, battery level; the rest as on wired boards.
  KeycodeMap map = {{N1, 0xF403}, {N2, 0xF404}, {N3, 0xF405}, {N4, 0xF402}, {N5, 0xF401}, {B, 0xF407}};
  // N1 to N5 now occur twice, first with the link codes and then with F1 to F5. The link codes
  // must stay in front for a look-up that takes the first match.
  const KeycodeMap standard = standardFnMap();
  map.insert(map.end(), standard.begin(), standard.end());
  return map;
}

}  // namespace

// Like the accessors below, it builds its value once and returns the same object each time, which
// lets the model rows store plain pointers.
const KeyLayout& fullSize104() {
  static const KeyLayout layout = fullSize();
  return layout;
}
const KeyLayout& tenkeyless87() {
  static const KeyLayout layout = tenkeyless();
  return layout;
}
const KeyLayout& iso75Knob() {
  static const KeyLayout layout = iso75();
  return layout;
}
const KeyLayout& compact68Screen() {
  static const KeyLayout layout = compact68();
  return layout;
}

const KeycodeMap& macModifierSwap() {
  // None of the layouts here places RGui, so the second pair matters only for what the right Alt
  // key sends.
  static const KeycodeMap map = {{LAlt, LGui}, {RAlt, RGui}};
  return map;
}
const KeycodeMap& standardFn1() {
  static const KeycodeMap map = standardFnMap();
  return map;
}
const KeycodeMap& wirelessFn1() {
  static const KeycodeMap map = wirelessFnMap();
  return map;
}

}  // namespace quorvex::sim::layouts
