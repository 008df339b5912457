// ThreeMode group (13): requests, decoders, the short-reply failure and the mode names.
#include <gtest/gtest.h>

#include "expect_report.h"
#include "device/protocol/codecs.h"
#include "device/protocol/three_mode_protocol.h"
#include "device/sdk/operations/three_mode_operations.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::expectReport;
namespace tp = threeModeProtocol;

// Takes any decoder that accepts a byte view and drops its result, since only the failure's text
// matters. Other exception types are not caught and fail the test.
std::string failureOf(auto decode, const Bytes& reply) {
  try {
    decode(ByteView(reply));
  } catch (const DeviceError& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(ThreeModeRequests, CarryGroupSubCommandAndThirtyTwoBitTimes) {
  expectReport(tp::getBasicInfo(), {13, 1}, "getBasicInfo");
  expectReport(tp::getSleepTime(), {13, 3}, "getSleepTime");
  expectReport(tp::setSleepTime({5, 30}), {13, 2, 5, 0, 0, 0, 30, 0, 0, 0}, "setSleepTime 5 30");
  // Times go low byte first, so 0x12345678 starts with 0x78. The largest 32-bit value must pass
  // without being cut.
  expectReport(tp::setSleepTime({0x12345678, 0xFFFFFFFF}), {13, 2, 0x78, 0x56, 0x34, 0x12, 255, 255, 255, 255},
              "setSleepTime large");
  EXPECT_TRUE(tp::getBasicInfo().match.accepts(Bytes{13, 1, 0, 0, 0}));
  EXPECT_FALSE(tp::getBasicInfo().match.accepts(Bytes{13, 3, 0, 0, 0}));
}

TEST(ThreeModeReplies, InformationIsModeChargeBattery) {
  EXPECT_EQ(tp::getBasicInfoData(Bytes{13, 1, 1, 1, 95}), (WirelessInfo{1, 1, 95}));
  Bytes full(64, 0);
  // Byte 3, the charge, is left at 0, and the zeros behind the battery byte of a full report must
  // be ignored.
  full[0] = 13, full[1] = 1, full[2] = 4, full[4] = 10;
  EXPECT_EQ(tp::getBasicInfoData(full), (WirelessInfo{4, 0, 10}));
  EXPECT_EQ(toJson(WirelessInfo{1, 1, 95}), (nlohmann::json{{"mode", 1}, {"charge", 1}, {"battery", 95}}));
}

TEST(ThreeModeReplies, SleepTimesAreThirtyTwoBitLittleEndian) {
  // 0x2C and 0x01 make 300, and 0x80 in the top byte adds 0x80000000. A decoder that used signed
  // numbers would get this wrong.
  const Bytes reply{13, 3, 5, 0, 0, 0, 0x2C, 0x01, 0, 0x80};
  EXPECT_EQ(tp::getSleepTimeData(reply), (SleepTimes{5, 0x8000012C}));
  EXPECT_EQ(tp::getSetSleepTimeData(reply), (SleepTimes{5, 0x8000012C}));
  EXPECT_EQ(toJson(SleepTimes{5, 30}), (nlohmann::json{{"shallowSleepTime", 5}, {"deepSleepTime", 30}}));
}

// Each decoder is tried one byte short and at its exact length: five bytes for the information,
// ten for two four-byte times behind the two head bytes.
TEST(ThreeModeReplies, ShortRepliesFailWithDataTooShort) {
  EXPECT_EQ(failureOf(tp::getBasicInfoData, Bytes{13, 1, 1, 1}), "数据长度不足");
  EXPECT_EQ(failureOf(tp::getBasicInfoData, Bytes{}), "数据长度不足");
  EXPECT_EQ(failureOf(tp::getBasicInfoData, Bytes{13, 1, 1, 1, 50}), "(no failure)");
  EXPECT_EQ(failureOf(tp::getSleepTimeData, Bytes{13, 3, 5, 0, 0, 0, 30, 0, 0}), "数据长度不足");
  EXPECT_EQ(failureOf(tp::getSleepTimeData, Bytes{13, 3, 5, 0, 0, 0, 30, 0, 0, 0}), "(no failure)");
  // Missing bytes read as 0 here, so the single 5 still gives a shallow time of 5.
  EXPECT_EQ(tp::getSetSleepTimeData(Bytes{13, 2, 5}), (SleepTimes{5, 0})) << "the write's reply is not checked";
}

TEST(ThreeModeNames, NameEveryModeAndCallOthersUnknown) {
  EXPECT_EQ(tp::getModeName(0), "USB");
  EXPECT_EQ(tp::getModeName(1), "2.4G");
  EXPECT_EQ(tp::getModeName(2), "蓝牙1");
  EXPECT_EQ(tp::getModeName(3), "蓝牙2");
  EXPECT_EQ(tp::getModeName(4), "蓝牙3");
  EXPECT_EQ(tp::getModeName(7), "未知模式");
  // The number is signed, so a negative mode must reach the fallback name too.
  EXPECT_EQ(tp::getModeName(-1), "未知模式");
}

}  // namespace
}  // namespace quorvex::proto
