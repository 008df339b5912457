// Macro group (7): mode records, the 32-bit event word with its refusals, and event pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_dump.h"
#include "expect_report.h"
#include "device/protocol/codecs.h"
#include "device/protocol/macro_protocol.h"
#include "device/sdk/operations/macro_operations.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::expectReport;
using quorvex::testing::hexDump;
namespace mp = macroProtocol;

// Checks the macro wire format in both directions: events packed into 4-byte words, requests built
// as report bytes, and replies parsed back into records and pages. The expected bytes are written
// out by hand, so a mistake shared by encoder and decoder still shows. Refusals are compared as
// text: a DeviceError becomes its message, and "accepted" means nothing was thrown. The last tests
// pass JSON events through the operation argument reader.
std::string refusalOf(const MacroEvent& e) {
  try {
    encodeMacroWord(e);
  } catch (const DeviceError& error) {
    return error.what();
  }
  return "accepted";
}

TEST(MacroWord, EncodesStatusDelayAndKeycodeLowestByteFirst) {
  struct Case {
    MacroEvent event;
    std::array<std::uint8_t, 4> bytes;
  };
  // The word holds the keycode in bits 0-15, the delay in bits 16-30 and the key-down flag in bit
  // 31. {1, 10, 4} is 0x800A0004, stored as 04 00 0A 80.
  const Case cases[] = {
      {{1, 10, 4}, {0x04, 0x00, 0x0A, 0x80}},
      {{0, 10, 4}, {0x04, 0x00, 0x0A, 0x00}},
      {{1, 32767, 65535}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {{0, 0, 0}, {0, 0, 0, 0}},
      {{2, 1, 0xF500}, {0x00, 0xF5, 0x01, 0x00}},  // only status 1 is down
  };
  for (const auto& c : cases) {
    const auto word = encodeMacroWord(c.event);
    EXPECT_EQ(word, c.bytes) << toJson(c.event) << " gave " << hexDump(word) << ", expected " << hexDump(c.bytes);
    // Status 2 encodes with the top bit clear and would decode as 0, so only 0 and 1 can
    // round-trip.
    if (c.event.status <= 1) {
      EXPECT_EQ(decodeMacroWord(word), c.event) << hexDump(word);
    }
  }
}

TEST(MacroWord, RefusesValuesItCannotCarry) {
  struct Case {
    MacroEvent event;
    const char* failure;
  };
  // 32768 is the first delay to need a 16th bit, which belongs to the status; 65536 is the first
  // keycode beyond two bytes. Negative values get the same texts as values that are too large.
  const Case cases[] = {
      {{1, 32768, 4}, "Delay 超过最大值 32767"},
      {{1, -1, 4}, "Delay 超过最大值 32767"},
      {{1, 10, 65536}, "Keycode 超过最大值 0xFFFF"},
      {{1, 10, -1}, "Keycode 超过最大值 0xFFFF"},
      {{1, 40000, 70000}, "Delay 超过最大值 32767"},  // the delay is checked first
  };
  for (const auto& c : cases) EXPECT_EQ(refusalOf(c.event), c.failure) << toJson(c.event);
}

TEST(MacroWord, DecodesTheThreeFields) {
  // As a number this is 0xFFFF002C: the top bit gives status 1 and must be masked off, or the
  // delay would read 65535 instead of 32767.
  const std::array<std::uint8_t, 4> word{0x2C, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(decodeMacroWord(word), (MacroEvent{1, 32767, 44})) << hexDump(word);
  const std::array<std::uint8_t, 4> up{0x00, 0xF5, 0x34, 0x12};
  EXPECT_EQ(decodeMacroWord(up), (MacroEvent{0, 0x1234, 0xF500})) << hexDump(up);
}

TEST(MacroRequests, CarryTheirFieldsLittleEndian) {
  expectReport(mp::macroMode(3), buildReport({7, 1, 3}), "read mode");
  expectReport(mp::setMacroMode({5, true, 31, 2, 1}), buildReport({7, 2, 5, 1, 31, 0, 2, 0, 1}), "write mode");
  expectReport(mp::setMacroMode({5, true, 0x0102, 65535, 4}), buildReport({7, 2, 5, 1, 2, 1, 0xFF, 0xFF, 4}),
               "hold mode");
  expectReport(mp::setMacroMode({0, false, 0, 0, 0}), buildReport({7, 2, 0, 0, 0, 0, 0, 0, 0}), "not valid");
  expectReport(mp::macroData(5, 2), buildReport({7, 3, 5, 2}), "read page");
  expectReport(mp::setMacroData(5, 2, {{1, 10, 4}, {0, 10, 4}}),
               buildReport({7, 4, 5, 2, 0x04, 0, 0x0A, 0x80, 0x04, 0, 0x0A, 0}), "write page");
}

TEST(MacroRequests, FullPageFillsTheReportExactly) {
  std::vector<MacroEvent> events;
  for (int i = 0; i < 15; ++i) events.push_back({1, 1, 4 + i});
  const hid::OutReport report = mp::setMacroData(0, 0, events);
  // Four header bytes and 15 words come to 64 bytes. Event i starts at byte 4 + 4 * i, so the last
  // status byte is at 63; with a delay of 1 that byte is exactly 0x80.
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(report.bytes[4 + 4 * i], 4 + i) << hexDump(report.bytes);
    EXPECT_EQ(report.bytes[7 + 4 * i], 0x80) << hexDump(report.bytes);
  }
}

TEST(MacroRequests, RefusePagesThatCannotBeSent) {
  std::vector<MacroEvent> sixteen(16, MacroEvent{1, 1, 4});
  EXPECT_THROW(mp::setMacroData(0, 0, sixteen), DeviceError);
  try {
    // The first event is valid and the second is not: the whole page must be refused, not cut down
    // to its good part.
    mp::setMacroData(0, 0, {{1, 10, 4}, {1, 32768, 4}});
    ADD_FAILURE() << "a delay of 32768 was sent";
  } catch (const DeviceError& e) {
    EXPECT_STREQ(e.what(), "Delay 超过最大值 32767");
  }
}

TEST(MacroReplies, ModeRecordIsValidOnlyForOne) {
  struct Case {
    int validByte;
    bool valid;
  };
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{255, false}}) {
    const Report r = buildReport({7, 1, 9, c.validByte, 31, 0, 0xFF, 0xFF, 5});
    EXPECT_EQ(mp::macroModeRecData(r), (MacroModeRecord{9, c.valid, 31, 65535, 5})) << hexDump(r);
  }
}

TEST(MacroReplies, PageAlwaysHoldsFifteenEvents) {
  const Report r = buildReport({7, 3, 2, 1, 0x04, 0, 0x0A, 0x80, 0x04, 0, 0x0A, 0});
  const MacroPage page = mp::macroRecData(r);
  EXPECT_EQ(page.macroId, 2);
  EXPECT_EQ(page.offset, 1);
  ASSERT_EQ(page.macros.size(), 15u) << hexDump(r);
  EXPECT_EQ(page.macros[0], (MacroEvent{1, 10, 4}));
  EXPECT_EQ(page.macros[1], (MacroEvent{0, 10, 4}));
  // The bytes after the two given events are zero and decode as default events, so a size of 15
  // does not tell how many were recorded.
  for (std::size_t i = 2; i < 15; ++i) EXPECT_EQ(page.macros[i], MacroEvent{}) << "event " << i;
  EXPECT_EQ(mp::getMacroData(r), page);
  EXPECT_EQ(toJson(page)["macros"].size(), 15u);
}

TEST(MacroPaging, FifteenEventsPerPage) {
  // Counts round up to whole pages: 15 events fill one, a 16th starts a second, and 0 need none.
  const std::pair<std::size_t, int> cases[] = {{0, 0}, {1, 1}, {15, 1}, {16, 2}, {31, 3}, {45, 3}, {960, 64}};
  for (const auto& [events, pages] : cases) EXPECT_EQ(macroPageCount(events), pages) << events << " events";
}

// An event record as an operation's argument reader takes it.
MacroEvent macroEventFromJson(const nlohmann::json& event) {
  static const sdk::Operation op{"setMacroData", "({macroId, offset, actions})", "{}", {}};
  const nlohmann::json call = nlohmann::json::array({event});
  return sdk::macroEventFrom(sdk::Args(op, call).at(0));
}

TEST(MacroEventJson, ReadsRecordsAndRefusesOthers) {
  EXPECT_EQ(macroEventFromJson({{"status", 1}, {"delay", 10}, {"keyCode", 4}}), (MacroEvent{1, 10, 4}));
  EXPECT_EQ(macroEventFromJson({{"keyCode", 4}}), (MacroEvent{0, 0, 4}));
  // Values out of range stay out of range, so that the word refuses them.
  EXPECT_EQ(macroEventFromJson({{"delay", 1e30}}).delay > kMacroMaxDelay, true);
  // The largest unsigned 64-bit value would turn into -1 in a plain signed cast and fail this
  // comparison.
  EXPECT_EQ(macroEventFromJson({{"keyCode", 18446744073709551615ull}}).keyCode > kMacroMaxKeycode, true);
  EXPECT_THROW(macroEventFromJson(nlohmann::json::array({1, 10, 4})), DeviceError);
  EXPECT_THROW(macroEventFromJson({{"delay", "10"}}), DeviceError);
}

}  // namespace
}  // namespace quorvex::proto
