#pragma once
// Key geometry of a virtual keyboard, written the way a keyboard designer reads it: rows of keys
// from left to right, each with its keycode and size, gaps where the case leaves room. From such a
// description come the 6 x 21 key style words the firmware reports and the factory keycodes.
//
// Key style word: bits 15-11 vertical position, bits 10-4 horizontal position (both in quarter
// key units), bits 3-0 size code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvex::sim {

inline constexpr std::size_t kMatrixRows = 6;
inline constexpr std::size_t kMatrixCols = 21;
inline constexpr int kLayerCount = 4;  // main layer and Fn1-Fn3
inline constexpr int kSystemCount = 2;  // 0 Windows, 1 Mac

using StyleRow = std::array<std::uint16_t, kMatrixCols>;
using KeyGeometry = std::array<StyleRow, kMatrixRows>;
using KeycodeRow = std::array<std::uint16_t, kMatrixCols>;
using KeycodeLayer = std::array<KeycodeRow, kMatrixRows>;

// Size codes of the key style word.
enum class KeySize : std::uint8_t {
  None = 0,         // no key
  U1 = 1,           // 1 x 1
  U125 = 2,         // 1.25 x 1
  U15 = 3,          // 1.5 x 1
  U175 = 4,         // 1.75 x 1
  U2 = 5,           // 2 x 1
  U225 = 6,         // 2.25 x 1
  U25 = 7,          // 2.5 x 1
  U275 = 8,         // 2.75 x 1
  U625 = 9,         // 6.25 x 1 (space bar)
  Tall = 10,        // 1 x 2 (keypad plus and enter)
  IsoEnter = 11,    // 1.5 x 1 with a 1.25 x 2 part 0.25 to the right
  Knob = 12,        // rotary knob, 1 x 1
  Screen = 13,      // screen, 2 x 1
  ScreenNarrow = 14,  // screen, 1.75 x 1
  ScreenTall = 15,  // screen, 2 x 1.75
};

// Horizontal room a key of that size takes in its row, in quarter units.
int widthQuarters(KeySize size);

// One entry of a row: a key (keycode and size) or a gap of empty case.
struct KeySlot {
  constexpr KeySlot(std::uint16_t code, KeySize keySize = KeySize::U1) : keycode(code), size(keySize) {}
  std::uint16_t keycode;
  KeySize size;
  std::uint8_t gapQuarters = 0;  // only for gaps (size None)
};

constexpr KeySlot gap(int quarters) {
  KeySlot slot(0, KeySize::None);
  slot.gapQuarters = static_cast<std::uint8_t>(quarters);
  return slot;
}

// A matrix row: its vertical position and its entries. Keys take matrix columns 0, 1, 2... in
// order; gaps take no column.
struct KeyRow {
  int topQuarters = 0;
  std::vector<KeySlot> slots;
};

// Rows 0-5 from the top; missing rows are empty (all style words 0).
struct KeyLayout {
  std::array<KeyRow, kMatrixRows> rows;
};

// Keycode changes from one layer to another: (keycode of the main layer, keycode on the layer).
using KeycodeMap = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

// The style words of every matrix position. Throws std::logic_error when a row has more than 21
// keys or runs past the field widths, so a bad layout fails at start rather than on the wire.
KeyGeometry buildGeometry(const KeyLayout& layout);
// The keycodes of the main layer: each key's keycode at its matrix position, 0 elsewhere.
KeycodeLayer mainLayer(const KeyLayout& layout);
// `base` with every keycode that `swaps` names replaced (each pair works in both directions).
KeycodeLayer swapKeycodes(const KeycodeLayer& base, const KeycodeMap& swaps);
// An Fn layer over `base`: the mapped keycode where `fnMap` names the base keycode, transparent
// (0x0001) for every other key, 0 where there is no key.
KeycodeLayer fnLayer(const KeycodeLayer& base, const KeycodeMap& fnMap);

// Matrix positions that hold a key (size code not 0).
int keyCount(const KeyGeometry& geometry);

}  // namespace quorvex::sim
