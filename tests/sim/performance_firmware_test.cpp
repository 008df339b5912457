// The Performance firmware of the virtual keyboards: records per profile and key, the echo of a
// write, and the live row data.
#include <gtest/gtest.h>

#include "device/protocol/codecs.h"
#include "sim/performance_state.h"
#include "byte_dump.h"

namespace quorvex::sim {
namespace {

using proto::Report;
using quorvex::testing::hexDump;

class PerformanceFirmwareTest : public ::testing::Test {
 protected:
  // Sends one request to the firmware and expects one reply. state and common carry over between
  // calls, so a write is seen by later reads in the same test.
  Report ask(const Report& request) {
    const auto replies = answerPerformanceGroup(*model, state, common, request);
    EXPECT_EQ(replies.size(), 1u) << hexDump(request);
    // The size check above does not stop the test, so an empty result must not reach front().
    return replies.empty() ? Report{} : replies.front();
  }
  Report ask(std::initializer_list<int> request) { return ask(proto::buildReport(request)); }
  // Low byte first: 0xB0, 0x04 reads as 0x04B0, which is 1200.
  static std::uint16_t word(const Report& r, std::size_t at) { return proto::readU16le(r[at], r[at + 1]); }

  // Must stay above state, whose initialiser dereferences it; members are initialised in
  // declaration order.
  const KeyboardModel* model = findModel("tri-mode");
  PerformanceState state{*model};
  CommonFirmwareState common;
};

// Bytes 4-26 of a record: rapid trigger, 0.8 mm actuation and so on.
const std::initializer_list<int> kRecord = {4, 2, 1, 3, 1, 0x20, 0x03, 0, 0, 0xC8, 0x00, 0x32, 0x00, 0x28, 0x00,
                                            0x0A, 0x00, 0x14, 0x00, 5, 2, 0x2D, 0x01, 0xAC, 0x0D, 0x4D, 0x00};

TEST_F(PerformanceFirmwareTest, DefaultRecordIsSingleActuationAtOnePointTwoMillimetres) {
  const Report r = ask({4, 1, 1, 3});
  const Report expected = proto::buildReport({4, 1, 1, 3, 0, 0xB0, 0x04, 0, 0, 0xF4, 0x01, 0x2C, 0x01, 0x2C, 0x01,
                                              0x64, 0x00, 0x64, 0x00, 0, 1});
  EXPECT_EQ(r, expected) << "\n  actual:   " << hexDump(r) << "\n  expected: " << hexDump(expected);
}

TEST_F(PerformanceFirmwareTest, WriteIsEchoedAsStoredWithTheCalibrationState) {
  // Byte 20 goes out as 2 and comes back as 1, the value a default record has there.
  const Report written = ask(kRecord);
  Report expected = proto::buildReport(kRecord);
  expected[20] = 1;  // the key's state, not the byte written
  EXPECT_EQ(written, expected) << "\n  actual:   " << hexDump(written) << "\n  expected: " << hexDump(expected);
  Report read = ask({4, 1, 1, 3});
  // A read reply differs from the write echo in byte 1 alone, so that byte is set to the write's
  // sub-command before comparing.
  read[1] = 2;
  EXPECT_EQ(read, expected) << hexDump(read);
}

TEST_F(PerformanceFirmwareTest, RecordsAreKeptPerProfile) {
  ask(kRecord);
  common.profile = 3;
  // Profile 3 still has the default 0x04B0 = 1200, while profile 0, where the write went, gives
  // 0x0320 = 800.
  EXPECT_EQ(word(ask({4, 1, 1, 3}), 5), 1200);
  common.profile = 0;
  EXPECT_EQ(word(ask({4, 1, 1, 3}), 5), 800);
}

TEST_F(PerformanceFirmwareTest, KnobEmptyAndOutsidePositionsAnswerZerosAndIgnoreWrites) {
  for (const auto& [row, col] : {std::pair{0, 14}, std::pair{0, 20}, std::pair{6, 0}, std::pair{0, 21}}) {
    Report write = proto::buildReport(kRecord);
    write[2] = static_cast<std::uint8_t>(row);
    write[3] = static_cast<std::uint8_t>(col);
    const Report r = ask(write);
    EXPECT_EQ(r, proto::buildReport({4, 2, row, col})) << hexDump(r);
  }
  // Comparing the whole store with a fresh one also catches a write that landed on some other key.
  EXPECT_EQ(state.records, PerformanceState(*model).records);
}

TEST_F(PerformanceFirmwareTest, RowDataHasThirtyWordsAndZerosWhereNoKeyIs) {
  // Byte 2 picks the kind of data and byte 3 the row. Words start at byte 4, one per column, so
  // column 29 takes bytes 62 and 63 and fills the report.
  const Report route = ask({4, 3, 1, 0});
  EXPECT_EQ(route[2], 1);
  EXPECT_EQ(route[3], 0);
  for (std::size_t col = 0; col < 14; ++col) EXPECT_EQ(word(route, 4 + 2 * col), liveTravel(0, col)) << col;
  for (std::size_t col = 14; col < 30; ++col) EXPECT_EQ(word(route, 4 + 2 * col), 0) << "knob and empty: " << col;

  const Report adc = ask({4, 3, 0, 3});
  // Multiplied before the integer division: a travel of 1234 gives 3702 / 10 = 370, so the word
  // would be 2370.
  EXPECT_EQ(word(adc, 4 + 2 * 2), 2000 + liveTravel(3, 2) * 3 / 10);
  const Report calibrate = ask({4, 3, 2, 5});
  EXPECT_EQ(word(calibrate, 4), 1);
  EXPECT_EQ(word(calibrate, 4 + 2 * 20), 0);
}

TEST_F(PerformanceFirmwareTest, LiveTravelStaysWithinAFullKeyTravel) {
  for (std::size_t row = 0; row < kMatrixRows; ++row) {
    for (std::size_t col = 0; col < kMatrixCols; ++col) EXPECT_LT(liveTravel(row, col), 3500);
  }
}

TEST_F(PerformanceFirmwareTest, UnknownKindOrSubCommandGetsNoReply) {
  // Calls the firmware directly, because ask() would report a missing reply as a failure.
  EXPECT_TRUE(answerPerformanceGroup(*model, state, common, proto::buildReport({4, 3, 4, 0})).empty());
  EXPECT_TRUE(answerPerformanceGroup(*model, state, common, proto::buildReport({4, 9})).empty());
}

}  // namespace
}  // namespace quorvex::sim
