// Touch group (15): request bytes, the play forms of hapticFunction, reply decoding and the
// runtime report.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "expect_report.h"
#include "device/protocol/codecs.h"
#include "device/protocol/touch_protocol.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::expectReport;
using quorvex::testing::reportWithTail;
namespace tp = touchProtocol;

TEST(TouchRequests, CarryTheirFieldsLowestByteFirst) {
  // The two payloads differ in length: an upload chunk carries 56 bytes, a stream piece 60. Both
  // start at byte 4.
  const Bytes chunk(56, 0x21);
  const Bytes piece(60, 0x33);
  struct Case {
    const char* name;
    hid::OutReport actual;
    Report expected;
  };
  const Case cases[] = {
      {"getHapticParams", tp::getHapticParams(), buildReport({15, 1})},
      {"getHapticListAndPosition", tp::getHapticListAndPosition(), buildReport({15, 2})},
      {"startHapticUpdate", tp::startHapticUpdate(0x1234), buildReport({15, 3, 0x34, 0x12})},
      {"sendHapticData", tp::sendHapticData(112, chunk), reportWithTail({15, 4, 112, 0}, 4, chunk)},
      {"stopHapticUpdate", tp::stopHapticUpdate(120), buildReport({15, 5, 120, 0})},
      {"hapticRealTime", tp::hapticRealTime(2, 1, piece), reportWithTail({15, 6, 2, 1}, 4, piece)},
      {"runtime read", tp::getHapticRuntimeStatus(), buildReport({15, 8, 1})},
      {"runtime switch", tp::setLocalHapticSwitch(), buildReport({15, 8, 2})},
  };
  for (const auto& c : cases) {
    expectReport(c.actual, c.expected, c.name);
    // The loop feeds each request back as its own reply, which works where the reply repeats the
    // leading bytes. A chunk has its offset in bytes 2 and 3 but its reply in bytes 4 and 5, so
    // this shortcut would not match.
    if (std::string_view(c.name) == "sendHapticData") continue;  // its reply moves the offset (below)
    EXPECT_TRUE(c.actual.match.accepts(c.expected)) << c.name;
  }
  // The chunk's reply repeats the offset two bytes later; another chunk's reply is not its own.
  const hid::OutReport chunkWrite = tp::sendHapticData(112, chunk);
  EXPECT_TRUE(chunkWrite.match.accepts(buildReport({15, 4, 0, 0, 112, 0})));
  // 56 is the offset of the chunk before 112. A late reply to that one must not be taken as the
  // answer to this one.
  EXPECT_FALSE(chunkWrite.match.accepts(buildReport({15, 4, 0, 0, 56, 0})));
  // 60 bytes remain after the 4-byte header, so 61 is the first length that has to be refused.
  EXPECT_THROW(tp::sendHapticData(0, Bytes(61)), DeviceError);
}

TEST(TouchRequests, HapticFunctionCarriesTheFieldsOfItsPlayForm) {
  // Holds 25 bytes despite its name: play 5 takes the first 20, play 6 all 25. The values run from
  // 1 to 25, so no data byte can be mistaken for zero fill.
  Bytes twenty(25);
  for (std::size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<std::uint8_t>(i + 1);
  struct Case {
    const char* name;
    HapticFunction f;
    Report expected;
  };
  // The initialisers run play, index, wave, gain, time, loop, data. Fields a form does not carry
  // are set as well in the first three cases: play 2 has wave 3 and gain 9, yet its request goes
  // from the index straight to the time, 44, 1.
  const Case cases[] = {
      {"play 4", {4, 0, 3, 9, 300, 2, {}}, buildReport({15, 7, 4, 0, 3, 9, 44, 1, 2, 0})},
      {"play 2", {2, 1, 3, 9, 300, 2, {}}, buildReport({15, 7, 2, 1, 44, 1, 2, 0})},
      {"play 1 carries only play and index", {1, 5, 3, 9, 300, 2, twenty}, buildReport({15, 7, 1, 5})},
      // Longer data is cut to the form's size, shorter is zero-filled.
      {"play 5", {5, 2, 0, 0, 0, 0, twenty}, reportWithTail({15, 7, 5, 2}, 4, ByteView(twenty).first(20))},
      {"play 6", {6, 2, 0, 0, 0, 0, twenty}, reportWithTail({15, 7, 6, 2}, 4, twenty)},
  };
  for (const auto& c : cases) expectReport(tp::hapticFunction(c.f), c.expected, c.name);
}

TEST(TouchReplies, DecodeTheirFields) {
  // Two-byte fields come lowest byte first: 0x40, 0x1F is 0x1F40 = 8000, and 2, 1 is 0x102.
  EXPECT_EQ(tp::hapticParamsData(buildReport({15, 1, 1, 16, 0x40, 0x1F, 170, 0, 2, 1})),
            (HapticParams{1, 16, 8000, 170, 0x102}));

  Report positions = buildReport({15, 2});
  for (std::size_t k = 0; k < 16; ++k) {
    positions[2 + 4 * k] = static_cast<std::uint8_t>(k);
    // Entries are four bytes apart, with the column two bytes after the row. For k = 15 the
    // column's place is byte 64, outside the report, and writing it would run past the array.
    if (4 + 4 * k < positions.size()) positions[4 + 4 * k] = static_cast<std::uint8_t>(100 + k);
  }
  const auto list = tp::hapticPositionsData(positions);
  EXPECT_EQ(list[0], (HapticPosition{0, 100}));
  EXPECT_EQ(list[14], (HapticPosition{14, 114}));
  EXPECT_EQ(list[15], (HapticPosition{15, 0})) << "the last column lies past the report";

  // The status sits in byte 2 and the size or offset in bytes 4 and 5. Index replies differ: their
  // value is the single byte 3.
  const HapticReply size = tp::sizeOrOffsetData(buildReport({15, 3, 1, 0, 120, 0}));
  EXPECT_EQ(size.status, 1);
  EXPECT_EQ(size.statusText, "更新波形数据中");
  EXPECT_EQ(size.value, 120);
  EXPECT_EQ(tp::indexData(buildReport({15, 6, 254, 7})).statusText, "无法找到对应的触感电机");
  EXPECT_EQ(tp::indexData(buildReport({15, 6, 254, 7})).value, 7);

  // Byte 2 repeats the sub-request, so the three states begin at byte 3. A first state of 0 means
  // on.
  const HapticRuntimeStatus on = tp::runtimeStatusData(buildReport({15, 8, 1, 0, 1, 0}));
  EXPECT_EQ(on.status, (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(on.localHapticOn());
  EXPECT_FALSE(tp::runtimeStatusData(buildReport({15, 8, 1, 1})).localHapticOn());
  // In the switch reply byte 3 is the status and byte 4 the new state, again with 1 for off.
  const HapticSwitchReply switched = tp::switchData(buildReport({15, 8, 2, 0, 1}));
  EXPECT_EQ(switched.status, 0);
  EXPECT_FALSE(switched.localHapticOn);
}

}  // namespace
}  // namespace quorvex::proto
