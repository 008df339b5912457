/*
 * Turns a designer's rows of keys and gaps into matrix tables of style words and keycodes, and
 * derives further layers from a finished one. buildGeometry and mainLayer walk the same slots and
 * both give columns to keys only, so a style word and its keycode share a position. swapKeycodes
 * and fnLayer then work on keycodes alone, position by position.
 */
#include "sim/key_layout.h"

#include <stdexcept>
#include <string>

namespace quorvex::sim {
namespace {

constexpr std::uint16_t kTransparent = 0x0001;
constexpr int kMaxVertical = 31;     // 5 bits
constexpr int kMaxHorizontal = 127;  // 7 bits

// Indexed by size code; the ISO Enter's top part is the wider one, the knob sits in one unit.
constexpr std::array<int, 16> kWidthQuarters = {0, 4, 5, 6, 7, 8, 9, 10, 11, 25, 4, 6, 4, 8, 7, 8};

// The caller must have checked both ranges, since an oversized value would spill into the
// neighbouring field. Top 4, left 6 and size U15 give 8192 + 96 + 3 = 0x2063.
std::uint16_t styleWord(int top, int left, KeySize size) {
  return static_cast<std::uint16_t>((top << 11) | (left << 4) | static_cast<int>(size));
}

StyleRow buildRow(const KeyRow& row, std::size_t rowIndex) {
  const auto where = [&] { return "key layout row " + std::to_string(rowIndex) + ": "; };
  if (row.topQuarters < 0 || row.topQuarters > kMaxVertical) {
    throw std::logic_error(where() + "vertical position out of range");
  }
  StyleRow words{};
  std::size_t col = 0;
  int left = 0;
  for (const KeySlot& slot : row.slots) {
    if (slot.size == KeySize::None) {
      // Gaps move the next key right without using a column: after a 1.5 unit key and a gap of 2,
      // the next key starts at 6 + 2 = 8.
      left += slot.gapQuarters;
      continue;
    }
    if (col >= kMatrixCols) throw std::logic_error(where() + "more than 21 keys");
    // Only the left edge has to fit the field; a key may extend beyond 127.
    if (left > kMaxHorizontal) throw std::logic_error(where() + "horizontal position out of range");
    words[col++] = styleWord(row.topQuarters, left, slot.size);
    left += widthQuarters(slot.size);
  }
  return words;
}

}  // namespace

int widthQuarters(KeySize size) { return kWidthQuarters[static_cast<std::size_t>(size) & 0x0F]; }

KeyGeometry buildGeometry(const KeyLayout& layout) {
  KeyGeometry geometry{};
  for (std::size_t r = 0; r < kMatrixRows; ++r) geometry[r] = buildRow(layout.rows[r], r);
  return geometry;
}

KeycodeLayer mainLayer(const KeyLayout& layout) {
  KeycodeLayer layer{};
  for (std::size_t r = 0; r < kMatrixRows; ++r) {
    std::size_t col = 0;
    for (const KeySlot& slot : layout.rows[r].slots) {
      if (slot.size == KeySize::None) continue;
      if (col >= kMatrixCols) break;  // buildGeometry reports the overflow
      layer[r][col++] = slot.keycode;
    }
  }
  return layer;
}

KeycodeLayer swapKeycodes(const KeycodeLayer& base, const KeycodeMap& swaps) {
  KeycodeLayer out = base;
  for (auto& row : out) {
    for (auto& code : row) {
      for (const auto& [a, b] : swaps) {
        // Stopping at the first match matters: without the break, a code just changed from a to b
        // would be turned straight back by the second test.
        if (code == a) {
          code = b;
          break;
        }
        if (code == b) {
          code = a;
          break;
        }
      }
    }
  }
  return out;
}

KeycodeLayer fnLayer(const KeycodeLayer& base, const KeycodeMap& fnMap) {
  KeycodeLayer out{};
  for (std::size_t r = 0; r < kMatrixRows; ++r) {
    for (std::size_t c = 0; c < kMatrixCols; ++c) {
      const std::uint16_t code = base[r][c];
      if (code == 0) continue;
      // Transparent is the default for a key; the first matching map entry overrides it, so later
      // duplicates have no effect.
      out[r][c] = kTransparent;
      for (const auto& [from, to] : fnMap) {
        if (from == code) {
          out[r][c] = to;
          break;
        }
      }
    }
  }
  return out;
}

int keyCount(const KeyGeometry& geometry) {
  int n = 0;
  for (const auto& row : geometry) {
    for (std::uint16_t word : row) n += (word & 0x0F) != 0 ? 1 : 0;
  }
  return n;
}

}  // namespace quorvex::sim
