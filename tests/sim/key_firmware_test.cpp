// The LayoutAndKey firmware of the virtual keyboards: replies byte by byte, and what it keeps per
// profile, OS mode and layer.
#include <gtest/gtest.h>

#include "device/protocol/codecs.h"
#include "sim/key_state.h"
#include "byte_dump.h"

namespace quorvex::sim {
namespace {

using proto::Report;
using quorvex::testing::hexDump;

// Calls the group's answer function directly, with no backend or connection between, so a test can
// set the OS mode and profile in `common` and inspect `state`. googletest builds a new fixture for
// each test, so every one starts from the factory keycodes.
class KeyFirmwareTest : public ::testing::Test {
 protected:
  // The one reply to a request (a failure and zeros when there is not exactly one).
  Report ask(std::initializer_list<int> request) {
    const auto replies = answerKeyGroup(model, state, common, proto::buildReport(request));
    EXPECT_EQ(replies.size(), 1u) << hexDump(proto::buildReport(request));
    return replies.empty() ? Report{} : replies.front();
  }
  std::uint16_t word(const Report& r, std::size_t at) { return proto::readU16le(r[at], r[at + 1]); }

  // `findModel` returns null for an unknown name, so this name must be in the table. `state` is
  // built from `model` and has to be declared after it.
  const KeyboardModel& model = *findModel("magnetic-wired");
  KeyState state{model};
  CommonFirmwareState common;
};

TEST_F(KeyFirmwareTest, StyleReplyEchoesTheRowAndHoldsTheGeometryFromByteThree) {
  const Report r = ask({3, 5, 2});
  EXPECT_EQ(r[0], 3);
  EXPECT_EQ(r[1], 5);
  EXPECT_EQ(r[2], 2);
  // 21 columns of two bytes from byte 3 end at byte 44, so everything from 45 on must be zero.
  for (std::size_t c = 0; c < kMatrixCols; ++c) EXPECT_EQ(word(r, 3 + 2 * c), model.geometry[2][c]) << c;
  for (std::size_t i = 45; i < 64; ++i) EXPECT_EQ(r[i], 0) << hexDump(r);
}

// The request names layer 1 and row 4. Bytes 4 to 63 have room for thirty words, but the matrix
// has 21 columns; those end at byte 45, and the nine words left are zero.
TEST_F(KeyFirmwareTest, RowReplyHoldsThirtyWordsOfWhichNineAreZero) {
  const Report r = ask({3, 1, 1, 4});
  EXPECT_EQ(r[2], 1);
  EXPECT_EQ(r[3], 4);
  for (std::size_t c = 0; c < kMatrixCols; ++c) EXPECT_EQ(word(r, 4 + 2 * c), model.defaultKeycodes[0][1][4][c]) << c;
  for (std::size_t i = 46; i < 64; ++i) EXPECT_EQ(r[i], 0) << hexDump(r);
}

TEST_F(KeyFirmwareTest, KeycodesAreKeptPerProfileAndOsMode) {
  ask({3, 4, 0, 2, 1, 0x52, 0x11});  // profile 0, Windows
  // From here the same request reaches other keycodes, because the OS mode and the profile are
  // taken from `common` and are not part of the request.
  common.osMode = 1;
  EXPECT_EQ(word(ask({3, 3, 0, 2, 1}), 5), model.defaultKeycodes[1][0][2][1]) << "the Mac keycodes are apart";
  // This goes to profile 0 in Mac mode. Reading 0x29 there and 0x1152 in Windows mode at the end
  // shows that neither write touched the other; 0x52, 0x11 is 0x1152 in little-endian order.
  ask({3, 4, 0, 2, 1, 0x29, 0x00});
  common.profile = 2;
  EXPECT_EQ(word(ask({3, 3, 0, 2, 1}), 5), model.defaultKeycodes[1][0][2][1]) << "each profile starts from the factory";
  common.profile = 0;
  EXPECT_EQ(word(ask({3, 3, 0, 2, 1}), 5), 0x29);
  common.osMode = 0;
  EXPECT_EQ(word(ask({3, 3, 0, 2, 1}), 5), 0x1152);
}

TEST_F(KeyFirmwareTest, DefaultsAnswerThePackedByteWhateverWasWritten) {
  ask({3, 2, 0, 5, 0x04, 0x00, 0x04, 0x00});
  // 0x13 packs the system into the high four bits and the layer into the low four: system 1, layer
  // 3. The system comes from the request, so the Mac defaults are answered although `common` is
  // still in Windows mode.
  const Report r = ask({3, 6, 0x13, 5});
  EXPECT_EQ(r[2], 0x13);
  EXPECT_EQ(r[3], 5);
  for (std::size_t c = 0; c < kMatrixCols; ++c) EXPECT_EQ(word(r, 4 + 2 * c), model.defaultKeycodes[1][3][5][c]) << c;
}

// Each request goes one or more steps past a limit: layer 4, column 21 of 0 to 20, row 6 of 0 to
// 5, style row 9, and system 2 in the packed 0x20. The reply repeats the position but not the
// value, which is how the refused write shows.
TEST_F(KeyFirmwareTest, OutsideTheMatrixEchoesZerosAndStoresNothing) {
  const Report layer = ask({3, 4, 4, 0, 0, 0x04, 0x00});
  EXPECT_EQ(layer, proto::buildReport({3, 4, 4, 0, 0})) << hexDump(layer);
  const Report col = ask({3, 3, 0, 0, 21});
  EXPECT_EQ(col, proto::buildReport({3, 3, 0, 0, 21})) << hexDump(col);
  const Report row = ask({3, 1, 0, 6});
  EXPECT_EQ(row, proto::buildReport({3, 1, 0, 6})) << hexDump(row);
  const Report style = ask({3, 5, 9});
  EXPECT_EQ(style, proto::buildReport({3, 5, 9})) << hexDump(style);
  const Report system = ask({3, 6, 0x20, 0});
  EXPECT_EQ(system, proto::buildReport({3, 6, 0x20, 0})) << hexDump(system);
  // Comparing with a newly built state covers every profile, mode and layer at once, so a write
  // that landed in the wrong place would be caught too.
  EXPECT_EQ(state.keycodes, KeyState(model).keycodes);
}

// 0 and 7 lie on either side of sub-commands 1 to 6, which the tests above use.
TEST_F(KeyFirmwareTest, UnknownSubCommandGetsNoReply) {
  EXPECT_TRUE(answerKeyGroup(model, state, common, proto::buildReport({3, 7})).empty());
  EXPECT_TRUE(answerKeyGroup(model, state, common, proto::buildReport({3, 0})).empty());
}

}  // namespace
}  // namespace quorvex::sim
