// The model table: key geometry and factory keycodes as the firmware will report them.
#include "sim/keyboard_model.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvex::sim {
namespace {

// One matrix position with its geometry word unpacked. A quarter unit is a quarter of a 1u key's
// width, so positions such as 1.25 units stay whole numbers.
struct Key {
  int row, col;
  int top, left, size;  // quarter units, size code
};

// The word holds the top in its upper five bits, the left edge in the seven below and the size
// code in the lowest four. F1's word 0x0081 gives top 0, left 8 and size 1. Top can thus reach 31
// and left 127.
Key decode(std::size_t row, std::size_t col, std::uint16_t word) {
  return {static_cast<int>(row), static_cast<int>(col), word >> 11, (word >> 4) & 0x7F, word & 0x0F};
}

// Size code 0 marks a position without a key and is left out. Keys come out row by row and by
// rising column, an order that the overlap test depends on when it compares neighbours.
std::vector<Key> keysOf(const KeyboardModel& m) {
  std::vector<Key> keys;
  for (std::size_t r = 0; r < kMatrixRows; ++r) {
    for (std::size_t c = 0; c < kMatrixCols; ++c) {
      const Key k = decode(r, c, m.geometry[r][c]);
      if (k.size != 0) keys.push_back(k);
    }
  }
  return keys;
}

// Turns an unknown name into an exception, which googletest reports as a failure of that test,
// instead of a null dereference that would end the whole run.
const KeyboardModel& model(const char* name) {
  const KeyboardModel* m = findModel(name);
  if (m == nullptr) throw std::runtime_error(std::string("no model ") + name);
  return *m;
}

TEST(ModelTable, NamesAreUniqueAndFindable) {
  std::set<std::string> names;
  std::set<std::uint32_t> boardIds;
  for (const KeyboardModel& m : allModels()) {
    // `insert` returns false in `second` when the value is already there, which is how a repeated
    // name or board id shows up.
    EXPECT_TRUE(names.insert(m.name).second) << m.name;
    EXPECT_TRUE(boardIds.insert(m.info.boardId).second) << m.name;
    // Compares addresses, so the lookup must hand out the table's own entry and not a copy.
    EXPECT_EQ(findModel(m.name), &m);
  }
  EXPECT_EQ(names.size(), 7u);
  // The lookup is exact: a different case does not match, and an empty name gives null and not the
  // first entry.
  EXPECT_EQ(findModel("Tri-Mode"), nullptr);
  EXPECT_EQ(findModel(""), nullptr);
}

// Vendor and product belong to the model and not to an interface, so only the usage page tells the
// cable from the receiver.
TEST(ModelTable, TriModeHasTwoInterfacesOnOneVendorAndProduct) {
  const KeyboardModel& m = model("tri-mode");
  ASSERT_EQ(m.interfaces.size(), 2u);
  EXPECT_EQ(m.interfaces[0].usagePage, 0xFFB0);
  EXPECT_EQ(m.interfaces[1].usagePage, 0xFF80);
  EXPECT_EQ(m.vendorId, 0x1CA6);
  EXPECT_EQ(m.productId, 0x1C19);
  EXPECT_EQ(model("magnetic-wired").productId, 0x1C18);
}

struct LayoutCase {
  const char* model;
  int keys;  // positions with a size code, knob and screen included
};

// Keeps the address of the name out of the printed parameter, which would otherwise be dumped as
// raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.model; }

class LayoutByModel : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutByModel, KeysFitTheMatrixWithoutOverlapping) {
  const KeyboardModel& m = model(GetParam().model);
  const std::vector<Key> keys = keysOf(m);
  EXPECT_EQ(static_cast<int>(keys.size()), GetParam().keys);
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const Key& a = keys[i - 1];
    const Key& b = keys[i];
    // The last key of one row and the first of the next are neighbours in the list but not on the
    // keyboard.
    if (a.row != b.row) continue;
    EXPECT_EQ(a.top, b.top) << "row " << a.row << " keeps one vertical position";
    // Gaps are allowed, overlaps are not. Esc starts at 0 and is four quarters wide, so F1 at 8
    // leaves one unit free; a left edge below 4 would fail.
    EXPECT_GE(b.left, a.left + widthQuarters(static_cast<KeySize>(a.size)))
        << "row " << a.row << " col " << b.col << " overlaps its left neighbour";
  }
}

TEST_P(LayoutByModel, MainLayerHasAKeycodeExactlyWhereAKeyIs) {
  const KeyboardModel& m = model(GetParam().model);
  for (int system = 0; system < kSystemCount; ++system) {
    for (std::size_t r = 0; r < kMatrixRows; ++r) {
      for (std::size_t c = 0; c < kMatrixCols; ++c) {
        const int size = m.geometry[r][c] & 0x0F;
        // Size codes from 13 up are screens. They take up a place in the geometry but send
        // nothing, so their keycode must be 0 like that of an empty position.
        const bool screen = size >= 13;
        const std::uint16_t code = m.defaultKeycodes[system][0][r][c];
        // Compares two truth values, so it fails in both directions: for a key without a keycode
        // and for a keycode where there is no key.
        EXPECT_EQ(code != 0, size != 0 && !screen) << "system " << system << " at " << r << "-" << c;
        // Starts at 2 because layer 1 is the Fn layer and has mappings of its own. 0x0001 means
        // transparent and 0 means no key, so the two must not be swapped.
        for (int layer = 2; layer < kLayerCount; ++layer) {
          EXPECT_EQ(m.defaultKeycodes[system][layer][r][c], code == 0 ? 0 : 0x0001)
              << "layer " << layer << " is transparent over every key, at " << r << "-" << c;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, LayoutByModel,
                         ::testing::Values(LayoutCase{"magnetic-wired", 104}, LayoutCase{"legacy", 104},
                                           LayoutCase{"bootloader", 104}, LayoutCase{"tri-mode", 84},
                                           LayoutCase{"screen", 69}, LayoutCase{"voice-haptic", 87},
                                           LayoutCase{"gamepad", 87}),
                         [](const auto& info) {
                           // Test names cannot hold a dash, so it is removed: "voice-haptic" runs
                           // as "voicehaptic".
                           std::string name = info.param.model;
                           std::erase(name, '-');
                           return name;
                         });

TEST(ModelLayout, FullSizeStartsWithEscF1AndHasA625SpaceBar) {
  const KeyboardModel& m = model("magnetic-wired");
  EXPECT_EQ(m.geometry[0][0], 0x0001) << "Esc at the top left, 1u";
  EXPECT_EQ(m.geometry[0][1], (8 << 4) | 1) << "F1 two units right";
  // Positions are in quarter units: three modifiers of 1.25 units are 3.75 units, or 15 quarters,
  // and 5.25 units down are 21.
  const Key space = decode(5, 3, m.geometry[5][3]);
  EXPECT_EQ(space.size, 9);
  EXPECT_EQ(space.left, 15) << "after three 1.25u modifiers";
  EXPECT_EQ(space.top, 21) << "5.25 units down";
  const auto& windows = m.defaultKeycodes[0][0];
  EXPECT_EQ(windows[0][0], 0x29);  // Esc
  EXPECT_EQ(windows[0][1], 0x3A);  // F1
  EXPECT_EQ(windows[3][1], 0x04);  // A
  EXPECT_EQ(windows[5][3], 0x2C);  // Space
  EXPECT_EQ(windows[5][5], 0xF101) << "Fn switches to layer 1";
}

// Knob and Enter are found by their size codes, 12 and 11, and not by a fixed column. Exactly one
// of each is asserted before element 0 is read.
TEST(ModelLayout, TriModeHasOneKnobAndAnIsoEnter) {
  const KeyboardModel& m = model("tri-mode");
  std::vector<Key> knobs, isoEnters;
  for (const Key& k : keysOf(m)) {
    if (k.size == 12) knobs.push_back(k);
    if (k.size == 11) isoEnters.push_back(k);
  }
  ASSERT_EQ(knobs.size(), 1u);
  EXPECT_EQ(knobs[0].row, 0);
  EXPECT_EQ(knobs[0].left, 60) << "at 15 units";
  ASSERT_EQ(isoEnters.size(), 1u);
  EXPECT_EQ(isoEnters[0].row, 2);
  EXPECT_EQ(isoEnters[0].left, 54) << "at 13.5 units";
  EXPECT_EQ(isoEnters[0].top, 9) << "at 2.25 units";
  EXPECT_EQ(m.defaultKeycodes[0][0][2][isoEnters[0].col], 0x28);
  // Row 3 leaves room for the Enter's lower part: nothing between 13.75 and 15 units.
  for (const Key& k : keysOf(m)) {
    if (k.row == 3) {
      // In quarters the gap runs from 55 to 60. A key of row 3 must end at 55 or before, or start
      // at 60 or after; the overlap test compares only keys of one row and would not notice a
      // clash with the Enter from row 2.
      EXPECT_TRUE(k.left + widthQuarters(static_cast<KeySize>(k.size)) <= 55 || k.left >= 60) << "col " << k.col;
    }
  }
}

TEST(ModelLayout, ScreenModelLeavesRowZeroEmpty) {
  const KeyboardModel& m = model("screen");
  // A value-initialized row is all zeros, and a zero word has size code 0, so this means that no
  // position in the row holds a key.
  EXPECT_EQ(m.geometry[0], StyleRow{});
  int screens = 0;
  for (const Key& k : keysOf(m)) screens += k.size >= 13 ? 1 : 0;
  EXPECT_EQ(screens, 1);
}

// The two systems have separate tables for the same positions, so a change to the modifiers in one
// has to be mirrored in the other. The letter A is checked as a key that must not differ.
TEST(ModelKeycodes, MacMainLayerSwapsAltAndGui) {
  const KeyboardModel& m = model("magnetic-wired");
  EXPECT_EQ(m.defaultKeycodes[0][0][5][1], 0xE3);  // Windows: GUI
  EXPECT_EQ(m.defaultKeycodes[0][0][5][2], 0xE2);  //          Alt
  EXPECT_EQ(m.defaultKeycodes[1][0][5][1], 0xE2);  // Mac: Option
  EXPECT_EQ(m.defaultKeycodes[1][0][5][2], 0xE3);  //      Command
  EXPECT_EQ(m.defaultKeycodes[1][0][3][1], 0x04);  // letters unchanged
}

// On layer 1 a key without a mapping reads 0x0001 and an empty position 0x0000, so the two can be
// told apart. The mappings depend on the model: position 1-1 selects Bluetooth 1 on the tri-mode
// keyboard but sends F1 on the wired one.
TEST(ModelKeycodes, FnLayerMapsFunctionKeysAndLeavesTheRestTransparent) {
  const auto& fn1 = model("magnetic-wired").defaultKeycodes[0][1];
  EXPECT_EQ(fn1[0][1], 0x2183) << "F1: music";
  EXPECT_EQ(fn1[0][3], 0x20E9) << "F3: volume up";
  EXPECT_EQ(fn1[3][1], 0x0001) << "A: transparent";
  EXPECT_EQ(fn1[0][20], 0x0000) << "no key";
  const auto& wireless = model("tri-mode").defaultKeycodes[0][1];
  EXPECT_EQ(wireless[1][1], 0xF403) << "1: Bluetooth 1";
  EXPECT_EQ(wireless[1][5], 0xF401) << "5: USB";
  EXPECT_EQ(model("magnetic-wired").defaultKeycodes[0][1][1][1], 0x3A) << "wired 1: F1";
}

}  // namespace
}  // namespace quorvex::sim
