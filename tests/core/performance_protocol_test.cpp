// Performance group (4): travel conversion, the record's bytes both ways, the row-data requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "device/protocol/enums.h"
#include "device/protocol/performance_protocol.h"
#include "device/sdk/operations/performance_operations.h"
#include "util/errors.h"
#include "byte_dump.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;

// Bytes that are not listed stay 0, so a comparison with this report also checks that nothing
// follows the request's fields. Nothing here checks the index, so the list must fit in a report.
Report expectedReport(std::initializer_list<int> bytes) {
  Report r{};
  std::size_t i = 0;
  for (int b : bytes) r[i++] = static_cast<std::uint8_t>(b);
  return r;
}

// The wire count is the travel in thousandths of a millimetre, cut to 16 bits. Plain
// multiplication and truncation would be one too low for 4.1, giving 4099.
TEST(Travel, MillimetresGoOnTheWireAsExactThousandths) {
  struct Case {
    const char* behaviour;
    double millimetres;
    std::uint16_t count;
  };
  // 0.0009999 times 1000 is 0.9999, so the expected 1 needs a rounding before the cut to a whole
  // number. The last two cases show that out-of-range travel is wrapped, not refused: 65.536 gives
  // 65536, whose low 16 bits are 0, and -0.001 gives -1, which is 0xFFFF.
  const Case cases[] = {
      {"1.2 mm", 1.2, 1200},
      {"0.001 mm", 0.001, 1},
      {"3.4 mm", 3.4, 3400},
      {"1.005 mm without binary rounding", 1.005, 1005},
      {"0.035 mm", 0.035, 35},
      {"4.1 mm (4.1 x 1000 is 4099.999... in binary)", 4.1, 4100},
      {"65.535 mm, the largest", 65.535, 65535},
      {"zero", 0, 0},
      {"a fourth decimal's fraction is dropped by the byte split", 1.0005, 1000},
      {"a fourth decimal rounds at the third place first", 0.0009999, 1},
      {"beyond 16 bits keeps the low 16 bits", 65.536, 0},
      {"a negative count wraps as two's complement", -0.001, 0xFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(performanceProtocol::travelToWire(c.millimetres), c.count) << c.behaviour;
  }
}

// The doubles are compared exactly, so each decoded value has to be the same double as the decimal
// literal; a result off by the last binary digit fails. 0x0FA0 is 4000 and gives 4.
TEST(Travel, ThousandthsComeBackAsMillimetresWithThreeDecimals) {
  struct Case {
    std::uint16_t count;
    double millimetres;
  };
  for (const Case c : {Case{123, 0.123}, Case{1005, 1.005}, Case{0x0FA0, 4}, Case{0xFFFF, 65.535}, Case{1, 0.001},
                       Case{0, 0}, Case{1200, 1.2}, Case{35, 0.035}}) {
    EXPECT_EQ(performanceProtocol::travelFromWire(c.count), c.millimetres) << c.count;
  }
}

// Converting NaN to an integer type is undefined in C++, so the conversion has to refuse it rather
// than return some count.
TEST(Travel, NotANumberFailsBeforeAnythingIsSent) {
  EXPECT_THROW(performanceProtocol::travelToWire(std::numeric_limits<double>::quiet_NaN()), DeviceError);
}

// The thirteen values all differ, so two fields swapped in a builder or decoder show up as a
// mismatch. Keep this record in step with kSampleBytes and with the JSON text in the last test,
// which spell out the same values.
PerformanceData sampleRecord() {
  PerformanceData d;
  d.mode = 1;
  d.normalPress = 1.2;
  d.normalRelease = 0;
  d.rtFirstTouch = 0.5;
  d.rtPress = 0.035;
  d.rtRelease = 1.005;
  d.pressDeadStroke = 0.1;
  d.releaseDeadStroke = 3.4;
  d.axis = 7;
  d.calibrate = 2;
  // The two bytes of this value differ, as do those of axisCoefficient, so a wrong byte order
  // cannot pass.
  d.axisV2Id = 0x1234;
  d.axisRangeMax = 4000;
  d.axisCoefficient = 0xABCD;
  return d;
}

// The sample record's bytes 4-26.
const std::initializer_list<int> kSampleBytes = {
    1,                   // mode
    0xB0, 0x04,          // normalPress 1200
    0x00, 0x00,          // normalRelease 0
    0xF4, 0x01,          // rtFirstTouch 500
    0x23, 0x00,          // rtPress 35
    0xED, 0x03,          // rtRelease 1005
    0x64, 0x00,          // pressDeadStroke 100
    0x48, 0x0D,          // releaseDeadStroke 3400
    7, 2,                // axis, calibrate
    0x34, 0x12,          // axisV2Id
    0xA0, 0x0F,          // axisRangeMax 4000
    0xCD, 0xAB,          // axisCoefficient
};

// The tail starts right after the head. With a four-byte head the 23 sample bytes land at 4 to 26,
// where the record belongs, and the rest stays 0.
Report withHead(std::initializer_list<int> head, std::initializer_list<int> tail) {
  Report r{};
  std::size_t i = 0;
  for (int b : head) r[i++] = static_cast<std::uint8_t>(b);
  for (int b : tail) r[i++] = static_cast<std::uint8_t>(b);
  return r;
}

TEST(PerformanceRequests, BuildersWriteTheirFieldsThenZeros) {
  PerformanceData missingOptional;  // normalRelease and the three version-2 fields left at 0
  missingOptional.normalPress = 1.2;
  struct Case {
    const char* behaviour;
    hid::OutReport request;
    Report expected;
  };
  // Whole reports are compared, so a stray byte behind the fields fails too. In the
  // optional-fields case mode 0 sits at byte 4 and 1200 follows as 0xB0, 0x04. A row of 0x102 is
  // sent as 2.
  const Case cases[] = {
      {"read: row, col", performanceProtocol::getPerformance(2, 5), expectedReport({4, 1, 2, 5})},
      {"write: the whole record from byte 4, calibrate as given", performanceProtocol::setPerformance(2, 5, sampleRecord()),
       withHead({4, 2, 2, 5}, kSampleBytes)},
      {"write: optional fields zero", performanceProtocol::setPerformance(0, 0, missingOptional),
       expectedReport({4, 2, 0, 0, 0, 0xB0, 0x04})},
      {"ADC row", performanceProtocol::getADC(3), expectedReport({4, 3, 0, 3})},
      {"Route row", performanceProtocol::getRoute(4), expectedReport({4, 3, 1, 4})},
      {"Calibrate row", performanceProtocol::getCalibrate(5), expectedReport({4, 3, 2, 5})},
      {"KeyStatus row", performanceProtocol::getKeyStatus(0), expectedReport({4, 3, 3, 0})},
      {"row byte keeps its low eight bits", performanceProtocol::axisData(1, 0x102), expectedReport({4, 3, 1, 2})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.request.bytes, c.expected) << c.behaviour << "\n  actual:   " << hexDump(c.request.bytes)
                                           << "\n  expected: " << hexDump(c.expected);
  }
}

// Compares just the first five bytes, which pins the place of the mode directly behind the key's
// row and column.
TEST(PerformanceRequests, RapidTriggerWriteStartsWithGroupCommandRowColMode) {
  PerformanceData d;
  d.mode = 1;
  const Report r = performanceProtocol::setPerformance(2, 5, d).bytes;
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 5), (Bytes{4, 2, 2, 5, 1})) << hexDump(r);
}

// Every request is tried with one reply that should match and two that differ in sub-command or
// group, so a matcher that takes everything fails, and so does one that takes nothing.
TEST(PerformanceRequests, AcceptOnlyRepliesEchoingGroupAndSubCommand) {
  const std::pair<const char*, hid::OutReport> requests[] = {
      {"getPerformance", performanceProtocol::getPerformance(0, 0)},
      {"setPerformance", performanceProtocol::setPerformance(0, 0, {})},
      {"getADC", performanceProtocol::getADC(0)},
      {"getKeyStatus", performanceProtocol::getKeyStatus(0)},
  };
  for (const auto& [name, request] : requests) {
    const std::uint8_t command = request.bytes[1];
    // The reply repeats the request's row and column (or kind and row).
    const Bytes echo{4, command, request.bytes[2], request.bytes[3]};
    // Steps to another sub-command within 1 to 3: 1 becomes 2, 2 becomes 3 and 3 becomes 1. It
    // therefore never equals the request's own.
    const Bytes otherCommand{4, static_cast<std::uint8_t>(command % 3 + 1), request.bytes[2], request.bytes[3]};
    const Bytes otherGroup{3, command, 0, 0};
    EXPECT_TRUE(request.match.accepts(echo)) << name << " refused " << hexDump(echo);
    EXPECT_FALSE(request.match.accepts(otherCommand)) << name << " accepted " << hexDump(otherCommand);
    EXPECT_FALSE(request.match.accepts(otherGroup)) << name << " accepted " << hexDump(otherGroup);
  }
}

// The row and column bytes 9, 9 stand before the record. Equality with the sample shows that
// decoding starts at byte 4 and takes nothing from them.
TEST(PerformanceReply, DecodesAllThirteenFields) {
  const Report r = withHead({4, 1, 9, 9}, kSampleBytes);
  EXPECT_EQ(performanceProtocol::getPerformanceData(r), sampleRecord()) << hexDump(r);
}

TEST(PerformanceReply, TravelEdgeValues) {
  const Report four = withHead({4, 1, 0, 0}, {0, 0xA0, 0x0F});
  EXPECT_EQ(performanceProtocol::getPerformanceData(four).normalPress, 4) << hexDump(four);
  const Report largest = withHead({4, 1, 0, 0}, {0, 0xFF, 0xFF});
  EXPECT_EQ(performanceProtocol::getPerformanceData(largest).normalPress, 65.535) << hexDump(largest);
  // pressDeadStroke follows the mode byte and five two-byte travels, so its low byte is at index
  // 11 of the tail, byte 15 of the report. 0x7B is 123, read as 0.123.
  const Report small = withHead({4, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7B, 0x00});
  EXPECT_EQ(performanceProtocol::getPerformanceData(small).pressDeadStroke, 0.123) << hexDump(small);
}

// The bytes decoded here are those of a write request, with sub-command 2. This works because both
// directions share the layout from byte 4 and the decoder does not insist on a read reply.
TEST(PerformanceReply, WriteThenDecodeGivesTheRecordBack) {
  const PerformanceData d = sampleRecord();
  const Report r = performanceProtocol::setPerformance(1, 2, d).bytes;
  EXPECT_EQ(performanceProtocol::getPerformanceData(r), d) << hexDump(r);
}

TEST(PerformanceReply, ShortReplyReadsAsZeros) {
  // The reply stops in the middle of normalPress: only the low byte 0xB0, 176 thousandths, is
  // there.
  const Bytes r = {4, 1, 0, 0, 1, 0xB0};
  const PerformanceData d = performanceProtocol::getPerformanceData(r);
  EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(d.normalPress, 0.176);  // the high byte past the end reads as 0
  EXPECT_EQ(d.axisCoefficient, 0);
}

// Values are two bytes each, low byte first, from byte 4 on. Thirty columns take 60 bytes and so
// reach up to byte 63.
TEST(AxisRowReply, YieldsThirtyValuesIndexedByColumn) {
  Bytes r(kReportSize, 0);
  r[0] = 4;
  r[1] = 3;
  r[2] = 1;
  r[3] = 2;
  // The high byte cycles through 0, 1 and 2, so a decoder that drops or swaps it is caught. Column
  // 5 holds 5 and 2, which reads as 517; column 29 holds 29 and 2, which reads as 541.
  for (std::size_t c = 0; c < 30; ++c) {
    r[4 + 2 * c] = static_cast<std::uint8_t>(c);
    r[5 + 2 * c] = static_cast<std::uint8_t>(c % 3);
  }
  const AxisRowData d = performanceProtocol::getRouteData(r);
  EXPECT_EQ(d.kind, 1);
  EXPECT_EQ(d.row, 2);
  ASSERT_EQ(d.data.size(), 30u) << hexDump(r);
  EXPECT_EQ(d.data[0], 0);
  EXPECT_EQ(d.data[5], 5 + 2 * 256);
  EXPECT_EQ(d.data[29], 29 + 2 * 256) << "columns 21-29 are kept";
}

// The record's own kind stays 0 while the kind asked for changes. The field's name must therefore
// come from the argument, and its value from the record.
TEST(AxisRowReply, JsonNamesTheKindAskedFor) {
  const AxisRowData d{0, 3, std::vector<std::uint16_t>(30, 7)};
  const std::pair<AxisDataKind, const char*> kinds[] = {{AxisDataKind::ADC, "adc"},
                                                        {AxisDataKind::Route, "route"},
                                                        {AxisDataKind::Calibrate, "calibrate"},
                                                        {AxisDataKind::KeyStatus, "keyStatus"}};
  for (const auto& [kind, field] : kinds) {
    const nlohmann::json j = toJson(d, static_cast<int>(kind));
    EXPECT_EQ(j.size(), 3u) << j.dump();
    EXPECT_EQ(j[field], 0) << j.dump();
    EXPECT_EQ(j["row"], 3) << j.dump();
    EXPECT_EQ(j["data"].size(), 30u) << j.dump();
  }
}

TEST(PerformanceRecordAsJson, CarriesTheThirteenFields) {
  const nlohmann::json j = toJson(sampleRecord());
  // The JSON library compares numbers by value across integer and floating-point types, so the
  // plain 0 here equals a normalRelease of 0.0. 4660 is 0x1234 and 43981 is 0xABCD.
  const nlohmann::json expected = nlohmann::json::parse(R"({
    "mode": 1, "normalPress": 1.2, "normalRelease": 0, "rtFirstTouch": 0.5, "rtPress": 0.035,
    "rtRelease": 1.005, "pressDeadStroke": 0.1, "releaseDeadStroke": 3.4, "axis": 7, "calibrate": 2,
    "axisV2Id": 4660, "axisRangeMax": 4000, "axisCoefficient": 43981})");
  EXPECT_EQ(j, expected) << j.dump();
  // The printed text is checked as well, since a double slightly off 1.005 would print with a long
  // tail of digits.
  EXPECT_EQ(j["rtRelease"].dump(), "1.005");
}

}  // namespace
}  // namespace quorvex::proto
