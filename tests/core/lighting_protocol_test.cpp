// Lighting requests (group 5): the bytes each builder puts on the wire, for records read from the
// JSON requests as the lighting operations read them, and the colour correction reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/protocol/lighting_protocol.h"
#include "device/sdk/operations/lighting_operations.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

namespace lp = lightingProtocol;
using nlohmann::json;
using quorvex::testing::hexDump;

// A request record read by `read` as the lighting operations read their first argument.
template <class Read>
auto readRequest(const json& request, Read read) {
  // The operation only gives `Args` the name and signature to work with, and one static instance
  // per reader type is enough. The request is wrapped in an array because operations take a list
  // of arguments and read the first one as a record.
  static const sdk::Operation op{"setLighting", "({area, data})", "{}", {}};
  const json call = json::array({request});
  // `call` ends with this function, so `read` has to return a value that owns its data and does
  // not point into the JSON.
  return read(sdk::Args(op, call).record());
}

LightingArea areaOf(const json& request) { return readRequest(request, sdk::lightingAreaOf); }

// The report of a base write {area, data, lamp}, its switch state coded for the record's lamp.
hid::OutReport baseWriteReport(const json& request) {
  // Area, settings and lamp are taken from one request in separate steps. The builder needs all
  // three, because the code for the switch state depends on the lamp and the area together.
  return lp::setLightingBaseProtocol(areaOf(request), readRequest(request, sdk::lightingBaseSettingsOf),
                                     lampNamed(request.value("lamp", "")));
}

LedRow ledsOf(const json& table) {
  // Puts the bare table under "data", since the table reader expects a field of a record, and then
  // joins the rows into one list. LED (r, c) of a full table lands at r * cols + c, the numbering
  // that pages are cut by.
  return flattenLedTable(readRequest(json{{"data", table}}, [](const sdk::Arg& r) { return sdk::ledTableFrom(r.field("data")); }));
}

// Reads and flattens the whole table for each page. The builder then picks the LEDs of page
// `page`, starting at LED 15 * page.
hid::OutReport customPage(const json& request, std::size_t page) {
  const LedRow leds = ledsOf(request.at("data"));
  return lp::getLightingCustomProtocol(areaOf(request), leds, page);
}

hid::OutReport paletteWrite(const json& request) {
  return lp::setLightingPaletteProtocol(areaOf(request), readRequest(request, sdk::paletteColorsOf));
}

json baseWrite(const char* area, const char* lamp, json data) {
  return {{"area", area}, {"config", "Base"}, {"lamp", lamp}, {"data", std::move(data)}};
}

// Apart from the switch state, all fields are fixed, so every base write made with it ends in the
// bytes 4, 80, 50, 0, 2 after the state byte. Differences between such cases come from the state
// alone.
json fullBase(const char* open) {
  return {{"open", open}, {"mode", 4}, {"luminance", 80}, {"speed", 50}, {"direction", "Forward"}, {"selectStaticColor", 2}};
}

// An LED table of `rows` x `cols` whose LED n has B = n, G = n + 1, R = n + 2, custom when n is even.
json ledTable(int rows, int cols) {
  // B, G and R are chosen to appear on the wire as n, n + 1, n + 2. In the largest table used here
  // n reaches 125, so no value wraps.
  json table = json::array();
  for (int r = 0; r < rows; ++r) {
    json row = json::array();
    for (int c = 0; c < cols; ++c) {
      const int n = r * cols + c;
      row.push_back({{"R", n + 2}, {"G", n + 1}, {"B", n}, {"isCustom", n % 2 == 0}});
    }
    table.push_back(row);
  }
  return table;
}

// The four bytes of LED n of ledTable().
std::vector<std::uint8_t> ledBytes(int n) {
  // LEDs are sent as B, G, R and then a flag of 255 for custom or 0 for not. LED 15 is odd, so it
  // gives 15, 16, 17, 0.
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n + 1), static_cast<std::uint8_t>(n + 2),
          static_cast<std::uint8_t>(n % 2 == 0 ? 255 : 0)};
}

// Every case is checked against a complete report, so zero padding is part of what each builder
// promises.
TEST(LightingRequest, EveryBuilderPutsItsFieldsWhereTheKeyboardReadsThem) {
  struct Case {
    const char* what;
    hid::OutReport report;
    Report expected;
  };
  // The base cases show how a state that does not suit the lamp or the area is sent. OpenUp is 2
  // for the keyboard area of double lighting but 0, the same as off, for a decoration or for
  // single lighting, and so is the unknown "Half". Numbers wrap to one byte, so -1 becomes 255 and
  // 300 becomes 44. Colour order differs too: the correction is sent as R, G, B, while LEDs go as
  // B, G, R, so {R 9} alone becomes 0, 0, 9, 0.
  const Case cases[] = {
      {"base read", lp::getLightingBaseProtocol(LightingArea::Decorate2), buildReport({5, 1, 2, 0})},
      // The one read serves every block: the block is a field of the request.
      {"block read names its block", lp::getLightingBaseProtocol(LightingArea::Keyboard, LightingDataKind::ColorCorrection),
       buildReport({5, 1, 0, 2})},
      {"palette read", lp::getLightingPaletteProtocol(LightingArea::Decorate1),
       buildReport({5, 1, 1, 1})},
      {"correction read", lp::getLightingColorCorrectionProtocol(LightingArea::Decorate5), buildReport({5, 1, 5, 2})},
      {"double lighting, keyboard, OpenUp", baseWriteReport(baseWrite("Keyboard", "DoubleLighting", fullBase("OpenUp"))),
       buildReport({5, 2, 0, 0, 2, 4, 80, 50, 0, 2})},
      {"double lighting, decoration, OpenUp", baseWriteReport(baseWrite("Decorate2", "DoubleLighting", fullBase("OpenUp"))),
       buildReport({5, 2, 2, 0, 0, 4, 80, 50, 0, 2})},
      {"double lighting, keyboard, Open", baseWriteReport(baseWrite("Keyboard", "DoubleLighting", fullBase("Open"))),
       buildReport({5, 2, 0, 0, 3, 4, 80, 50, 0, 2})},
      {"double lighting, keyboard, OpenDown", baseWriteReport(baseWrite("Keyboard", "DoubleLighting", fullBase("OpenDown"))),
       buildReport({5, 2, 0, 0, 1, 4, 80, 50, 0, 2})},
      {"single lighting, keyboard, Open", baseWriteReport(baseWrite("Keyboard", "SingleLighting", fullBase("Open"))),
       buildReport({5, 2, 0, 0, 1, 4, 80, 50, 0, 2})},
      {"single lighting, keyboard, OpenUp", baseWriteReport(baseWrite("Keyboard", "SingleLighting", fullBase("OpenUp"))),
       buildReport({5, 2, 0, 0, 0, 4, 80, 50, 0, 2})},
      {"unknown state", baseWriteReport(baseWrite("Keyboard", "DoubleLighting", fullBase("Half"))),
       buildReport({5, 2, 0, 0, 0, 4, 80, 50, 0, 2})},
      {"values modulo 256, missing as 0",
       baseWriteReport(baseWrite("Decorate1", "SingleLighting",
                                             {{"open", "Open"}, {"mode", -1}, {"luminance", 300}, {"direction", "Backward"}})),
       buildReport({5, 2, 1, 0, 1, 255, 44, 0, 1, 0})},
      {"correction write in R, G, B order",
       lp::setLightingColorCorrectionProtocol(
           LightingArea::Keyboard,
           readRequest({{"area", "Keyboard"}, {"config", "ColorCorrection"}, {"data", {{"R", 10}, {"G", 20}, {"B", 30}}}},
                       sdk::colorCorrectionOf)),
       buildReport({5, 2, 0, 2, 10, 20, 30})},
      {"read-back request", lp::getLightingCustom(LightingArea::Decorate3, 4), buildReport({5, 3, 3, 4})},
      {"direct-drive packet",
       lp::setLightingDirectDrive(LightingArea::Decorate1, ledsOf({{{"R", 1}, {"G", 2}, {"B", 3}, {"isCustom", true}}, {{"R", 9}}}), 7),
       buildReport({5, 5, 1, 7, 3, 2, 1, 255, 0, 0, 9, 0})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.report.bytes, c.expected) << c.what << "\n  sent:     " << hexDump(c.report.bytes)
                                          << "\n  expected: " << hexDump(c.expected);
  }
}

// Block reads and table pages belong to the same group, so the sub-command has to tell their
// replies apart. A write acknowledgement, 2 or 4, must not complete a read that waits for 1 or 3.
TEST(LightingRequest, RepliesAreMatchedByGroupAndSubCommand) {
  const hid::OutReport read = lp::getLightingBaseProtocol(LightingArea::Keyboard);
  EXPECT_TRUE(read.match.accepts(buildReport({5, 1, 0, 0, 1})));
  EXPECT_FALSE(read.match.accepts(buildReport({5, 2, 0, 0, 1})));
  const hid::OutReport page = lp::getLightingCustom(LightingArea::Keyboard, 0);
  EXPECT_TRUE(page.match.accepts(buildReport({5, 3, 0, 0})));
  EXPECT_FALSE(page.match.accepts(buildReport({5, 4, 0, 0})));
}

// Eight colours of four bytes start at byte 4 and end at 4 + 32 - 1 = 35. The header is group 5,
// write 2, area 1 and block 1 for the palette.
TEST(LightingRequest, PaletteWriteOfEightColoursFillsBytesFourToThirtyFive) {
  json colors = json::array();
  for (int i = 0; i < 8; ++i) colors.push_back({{"R", 10 + i}, {"G", 100 + i}, {"B", 200 + i}, {"H", 0}});
  const Report r = paletteWrite({{"area", "Decorate1"}, {"config", "Palette"}, {"data", {{"staticColors", colors}}}}).bytes;
  EXPECT_EQ(std::vector<int>(r.begin(), r.begin() + 4), (std::vector<int>{5, 2, 1, 1})) << hexDump(r);
  for (int i = 0; i < 8; ++i) {
    // Each channel has its own range, 10, 100 or 200 upwards, so the check shows that a colour
    // given as R, G, B is sent as B, G, R, H.
    const std::size_t o = 4 + 4 * static_cast<std::size_t>(i);
    EXPECT_EQ(std::vector<int>(r.begin() + static_cast<long>(o), r.begin() + static_cast<long>(o) + 4),
              (std::vector<int>{200 + i, 100 + i, 10 + i, 0}))
        << "colour " << i << ": " << hexDump(r);
  }
  EXPECT_TRUE(std::all_of(r.begin() + 36, r.end(), [](std::uint8_t b) { return b == 0; })) << hexDump(r);
}

// 60 bytes after the header hold fifteen colours. The fifteenth takes bytes 60-63, with its R
// value 14 in byte 62, and a sixteenth has to raise an error instead of silently disappearing.
TEST(LightingRequest, PaletteOfMoreThanFifteenColoursIsRefusedRatherThanCut) {
  json colors = json::array();
  for (int i = 0; i < 15; ++i) colors.push_back({{"R", i}, {"G", i}, {"B", i}});
  const json fifteen = {{"area", "Keyboard"}, {"data", {{"staticColors", colors}}}};
  const Report r = paletteWrite(fifteen).bytes;
  EXPECT_EQ(r[63], 0);  // H of the fifteenth colour, the last byte
  EXPECT_EQ(r[62], 14) << hexDump(r);
  colors.push_back({{"R", 1}});
  const json sixteen = {{"area", "Keyboard"}, {"data", {{"staticColors", colors}}}};
  EXPECT_THROW(paletteWrite(sixteen), DeviceError);
}

// 126 LEDs give 126 / 15 = 8.4, rounded up to nine pages. Pages are cut from the flat list without
// regard to rows, so a page may span two of them.
TEST(LightingRequest, CustomPagesTakeFifteenLedsRowMajorAndTheLastPageIsShort) {
  const json request = {{"area", "Keyboard"}, {"protocol", "Custom"}, {"data", ledTable(6, 21)}};
  EXPECT_EQ(lightingPageCount(126), 9u);
  struct Case {
    std::size_t page;
    int firstLed;
    int leds;
  };
  // Page 1 starts within row 0 (LED 15 is row 0, column 15); page 8 holds LEDs 120 to 125.
  for (const Case c : {Case{0, 0, 15}, Case{1, 15, 15}, Case{7, 105, 15}, Case{8, 120, 6}}) {
    const Report r = customPage(request, c.page).bytes;
    std::vector<std::uint8_t> expected{5, 4, 0, static_cast<std::uint8_t>(c.page)};
    for (int n = c.firstLed; n < c.firstLed + c.leds; ++n) {
      const auto led = ledBytes(n);
      expected.insert(expected.end(), led.begin(), led.end());
    }
    EXPECT_EQ(r, buildReport(ByteView(expected))) << "page " << c.page << ": " << hexDump(r);
  }
  const Report last = customPage(request, 8).bytes;
  // Six LEDs end at byte 4 + 24 = 28. The rest must be zero, so that nothing of an earlier page or
  // beyond the table is sent.
  EXPECT_TRUE(std::all_of(last.begin() + 28, last.end(), [](std::uint8_t b) { return b == 0; })) << hexDump(last);
}

// Page 1 starts at LED 15, the only one left, so it carries four bytes of LED data after the
// header. Area 1 and page 1 are both 1 here, in bytes 2 and 3.
TEST(LightingRequest, DecorationOfOneRowOfSixteenTakesTwoPagesTheSecondWithOneLed) {
  const json request = {{"area", "Decorate1"}, {"protocol", "Custom"}, {"data", ledTable(1, 16)}};
  EXPECT_EQ(lightingPageCount(16), 2u);
  const Report second = customPage(request, 1).bytes;
  std::vector<std::uint8_t> expected{5, 4, 1, 1};
  const auto led = ledBytes(15);
  expected.insert(expected.end(), led.begin(), led.end());
  EXPECT_EQ(second, buildReport(ByteView(expected))) << hexDump(second);
}

// Bad input must raise a DeviceError instead of being read as zeros: a number in place of a table,
// plain numbers in place of LED records, and text in place of a mode. A missing field is different
// and counts as 0.
TEST(LightingRequest, MalformedTablesAndOversizedPacketsAreRefused) {
  EXPECT_THROW(customPage({{"area", "Keyboard"}, {"data", 5}}, 0), DeviceError);
  EXPECT_THROW(customPage({{"area", "Keyboard"}, {"data", {{1, 2}}}}, 0), DeviceError);
  EXPECT_THROW(baseWriteReport(baseWrite("Keyboard", "SingleLighting", {{"mode", "fast"}})), DeviceError);
  // Sixteen LEDs need 4 + 64 = 68 bytes, more than a report. The direct-drive builder gets the
  // LEDs of one packet and has to refuse the excess, unlike the page builder, which picks its own
  // fifteen from the full list.
  const LedRow sixteen(16, LedColor{1, 0, 0, false});
  EXPECT_THROW(lp::setLightingDirectDrive(LightingArea::Keyboard, sixteen, 0), DeviceError);
  // A flat list of entries counts as one row.
  EXPECT_EQ(ledsOf(json::array({{{"R", 1}}, {{"R", 2}}})).size(), 2u);
}

// The 40 in byte 7 must not show up: the reply has three channels in R, G, B order and no fourth
// value like the H of a palette colour.
TEST(LightingReply, ColourCorrectionReadsRgbFromBytesFourToSix) {
  const Report r = buildReport({5, 1, 0, 2, 10, 20, 30, 40});
  EXPECT_EQ(toJson(lightingColorCorrectionData(r)), (json{{"R", 10}, {"G", 20}, {"B", 30}})) << hexDump(r);
}

}  // namespace
}  // namespace quorvex::proto
