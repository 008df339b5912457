// Lighting operations by name, against a virtual keyboard: what goes on the wire, what reads
// back, and how failures come out.
#include <algorithm>
#include <string>
#include <vector>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "ops_fixture.h"
#include "sim/lighting_firmware.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A full-size keyboard: double lighting, and a 1 x 22 strip as Decorate1.
class LightingOps : public OpsFixture {
 protected:
  LightingOps() : OpsFixture("magnetic-wired") {}

  // The lighting reports the keyboard received with sub-command `command`, in order.
  std::vector<proto::Report> sent(int command) const {
    // Filters the reports by group 5 and sub-command: 1 reads a block, 2 writes one, 3 reads a
    // table page, 4 writes a table page and 5 is a direct-drive packet. The result is a copy, so
    // it stays valid after clearReceived() and does not grow when more reports arrive.
    std::vector<proto::Report> out;
    for (const auto& r : kb->received()) {
      if (r[0] == 5 && r[1] == command) out.push_back(r);
    }
    return out;
  }

  // Requests to this keyboard that are still outstanding. Zero after a call means the call left
  // nothing behind in the queue.
  std::size_t pending() const { return sdk->deviceBase().pendingRequests(id); }

  // rows x cols custom colours, LED n = (R n, G 2n, B 255 - n) modulo 256.
  static json table(int rows, int cols, bool isCustom = true) {
    // Neighbouring LEDs get different colours, so a shifted or swapped page shows up when the
    // table is read back. In a 6 x 21 table the last LED is n = 125, with R 125, G 250 and B 130.
    json t = json::array();
    for (int r = 0; r < rows; ++r) {
      json row = json::array();
      for (int c = 0; c < cols; ++c) {
        const int n = r * cols + c;
        row.push_back({{"R", n % 256}, {"G", (2 * n) % 256}, {"B", 255 - n % 256}, {"isCustom", isCustom}});
      }
      t.push_back(row);
    }
    return t;
  }
};

// Nothing is written first, so these are the virtual keyboard's starting values. Other tests build
// on them: the dimmer test expects luminance 80 to drop to 70.
TEST_F(LightingOps, FactoryBaseBlockLooksLikeARealKeyboard) {
  const json base = call("getLightingBase", json::array({{{"area", "Keyboard"}, {"config", "Base"}}, "DoubleLighting"}));
  EXPECT_EQ(base["area"], "Keyboard") << base;
  EXPECT_EQ(base["open"], "Open") << base;
  EXPECT_EQ(base["luminance"], 80) << base;
  EXPECT_EQ(base["speed"], 50) << base;
  EXPECT_EQ(base["direction"], "Forward") << base;
  EXPECT_EQ(call("getLightingPalette", json::array({{{"area", "Keyboard"}, {"config", "Palette"}}}))["staticColors"].size(), 8u);
}

// A write has to answer with the same record that a later read gives, so each case has one
// expected value for both calls.
TEST_F(LightingOps, EveryBlockReadsBackAsWritten) {
  json colors = json::array();
  for (int i = 0; i < 8; ++i) colors.push_back({{"R", 30 * i}, {"G", 255 - i}, {"B", i}, {"H", 0}});
  struct Case {
    const char* set;
    const char* get;
    json request;
    json expected;
  };
  const Case cases[] = {
      {"setLightingBase", "getLightingBase",
       {{"area", "Decorate1"}, {"config", "Base"}, {"lamp", "SingleLighting"},
        {"data", {{"open", "Open"}, {"mode", 5}, {"luminance", 60}, {"speed", 30}, {"direction", "Backward"}, {"selectStaticColor", 3}}}},
       {{"area", "Decorate1"}, {"open", "Open"}, {"mode", 5}, {"luminance", 60}, {"speed", 30}, {"direction", "Backward"},
        {"selectStaticColor", 3}}},
      {"setLightingPalette", "getLightingPalette",
       {{"area", "Decorate1"}, {"config", "Palette"}, {"data", {{"staticColors", colors}}}}, {{"staticColors", colors}}},
      {"setLightingColorCorrection", "getLightingColorCorrection",
       {{"area", "Keyboard"}, {"config", "ColorCorrection"}, {"data", {{"R", 10}, {"G", 20}, {"B", 30}}}},
       {{"R", 10}, {"G", 20}, {"B", 30}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.set, json::array({c.request})), c.expected) << c.set;
    // The read request is built from the area and block of the write, without a lamp. That is
    // enough here because the one base block in the list is written for single lighting, where the
    // switch is just on or off.
    const json read = {{"area", c.request["area"]}, {"config", c.request["config"]}};
    EXPECT_EQ(call(c.get, json::array({read})), c.expected) << c.get;
  }
  // Each block went out in one exchange of its own.
  EXPECT_EQ(sent(2).size(), 3u);
  // Three block reads for three get calls show that the set calls did not read the block again to
  // build their answers.
  EXPECT_EQ(sent(1).size(), 3u);
}

// The lamp kind is needed on the way out and on the way back. OpenUp is sent as code 2 in byte 4,
// and the reply gives OpenUp again when the read also names double lighting.
TEST_F(LightingOps, DoubleLightingSwitchStatesTravelAsFourCodesForTheKeyboard) {
  const json write = {{"area", "Keyboard"}, {"config", "Base"}, {"lamp", "DoubleLighting"},
                      {"data", {{"open", "OpenUp"}, {"mode", 1}, {"luminance", 40}, {"speed", 20}, {"direction", "Forward"}}}};
  EXPECT_EQ(call("setLightingBase", json::array({write, "DoubleLighting"}))["open"], "OpenUp");
  ASSERT_EQ(sent(2).size(), 1u);
  EXPECT_EQ(sent(2)[0][4], 2) << hexDump(sent(2)[0]);
  const json read = {{"area", "Keyboard"}, {"config", "Base"}};
  EXPECT_EQ(call("getLightingBase", json::array({read, "DoubleLighting"}))["open"], "OpenUp");
  // Without the lamp kind the same reply reads as a plain switch.
  EXPECT_EQ(call("getLightingBase", json::array({read}))["open"], "Open");
}

// 6 x 21 = 126 LEDs at 15 to a page make eight full pages and one of six LEDs, hence nine pages
// each way.
TEST_F(LightingOps, KeyboardTableIsWrittenAsNinePagesBeforeTheCallReturnsAndReadsBackInNine) {
  // With slow replies, a call that returned before its pages were written would be caught by the
  // counts below.
  kb->setLatencyMs(20);
  const json written = table(6, 21);
  EXPECT_EQ(call("setLightingCustom", json::array({{{"area", "Keyboard"}, {"protocol", "Custom"}, {"data", written}}})),
            (json{{"pages", 9}}));
  EXPECT_EQ(sent(4).size(), 9u) << "every page was written when the call returned";
  EXPECT_EQ(pending(), 0u);
  const auto pages = sent(4);
  ASSERT_EQ(pages.size(), 9u);
  // Byte 3 carries the page number. Finding 0 to 8 in sequence proves that the pages went out in
  // order and that none was sent twice.
  for (std::size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(pages[p][3], p) << hexDump(pages[p]);

  // Forgets the writes and removes the delay, so the part below looks at the read alone.
  kb->clearReceived();
  kb->setLatencyMs(0);
  EXPECT_EQ(call("getLightingCustom"), written);
  const auto reads = sent(3);
  ASSERT_EQ(reads.size(), 9u) << "never a tenth request";
  for (std::size_t p = 0; p < reads.size(); ++p) EXPECT_EQ(reads[p], proto::buildReport({5, 3, 0, static_cast<int>(p)}));
}

// LED (2, 7) is number 2 * 21 + 7 = 49. Its own colour is sent along with the flag off, and the
// read must then return palette colour 5 in place of the colour that was written.
TEST_F(LightingOps, LedWithoutCustomColourShowsTheSelectedPaletteColour) {
  const json base = {{"area", "Keyboard"}, {"config", "Base"}, {"lamp", "DoubleLighting"},
                     {"data", {{"open", "Open"}, {"mode", 0}, {"luminance", 80}, {"speed", 50}, {"selectStaticColor", 5}}}};
  call("setLightingBase", json::array({base}));
  json written = table(6, 21);
  written[2][7]["isCustom"] = false;
  call("setLightingCustom", json::array({{{"area", "Keyboard"}, {"data", written}}}));
  const json shown = call("getLightingCustom");
  // The palette colour is read from the keyboard instead of being written into the test, so the
  // check holds whatever the starting palette is. Its H value has no place in an LED record and is
  // left out of the comparison.
  const json palette = call("getLightingPalette", json::array({{{"area", "Keyboard"}}}))["staticColors"][5];
  EXPECT_EQ(shown[2][7], (json{{"R", palette["R"]}, {"G", palette["G"]}, {"B", palette["B"]}, {"isCustom", false}}));
  // The next LED is still custom and keeps its own colour, so the palette replaces single LEDs and
  // not the whole page.
  EXPECT_EQ(shown[2][8], written[2][8]);
}

// Sixteen LEDs are one more than a page holds, the smallest strip that needs a second page. That
// page carries LED 15 in bytes 4-7, with the custom flag in byte 7, and everything after it must
// be zero.
TEST_F(LightingOps, DecorationOfOneRowOfSixteenTakesTwoPagesEachWay) {
  const json written = table(1, 16);
  EXPECT_EQ(call("setDecorate1Custom", json::array({{{"area", "Decorate1"}, {"protocol", "Custom"}, {"data", written}}})),
            (json{{"pages", 2}}));
  runFor(200ms);
  const auto pages = sent(4);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1][2], 1);
  EXPECT_EQ(pages[1][3], 1);
  EXPECT_NE(pages[1][7], 0) << "the one LED of page 1 is custom: " << hexDump(pages[1]);
  EXPECT_TRUE(std::all_of(pages[1].begin() + 8, pages[1].end(), [](std::uint8_t b) { return b == 0; })) << hexDump(pages[1]);

  // The size of the strip has to be given for the read, because the number of pages to ask for
  // follows from it: 1 x 16 LEDs make two.
  EXPECT_EQ(call("getDecorate1Custom", json::array({{{"rows", 1}, {"cols", 16}, {"area", "Decorate1"}}})), written);
  EXPECT_EQ(sent(3).size(), 2u);
}

// Direct drive is a one-way stream, so a silent keyboard must neither delay nor fail it, and no
// request may stay pending. Without a second argument the answer gives the size of the frame
// itself.
TEST_F(LightingOps, DirectDriveSendsNumberedPacketsAndAwaitsNoReply) {
  kb->setSilent(true);  // nothing answers: the stream must not care
  const json frame = table(6, 21);
  EXPECT_EQ(call("setLightingDirectDrive", json::array({{{"area", "Keyboard"}, {"data", frame}}})),
            (json{{"rows", 6}, {"cols", 21}}));
  EXPECT_EQ(pending(), 0u);
  const auto packets = sent(5);
  ASSERT_EQ(packets.size(), 9u);
  for (std::size_t p = 0; p < packets.size(); ++p) EXPECT_EQ(packets[p][3], p) << hexDump(packets[p]);
  // The rows and columns argument comes back unchanged and changes nothing on the wire.
  kb->clearReceived();
  EXPECT_EQ(call("setLightingDirectDrive", json::array({{{"area", "Decorate1"}, {"data", table(1, 16)}}, {{"rows", 2}, {"cols", 3}}})),
            (json{{"rows", 2}, {"cols", 3}}));
  // The data decides the number of packets: 16 LEDs need two, while the 2 x 3 named in the
  // argument would fit in one.
  EXPECT_EQ(sent(5).size(), 2u);

  // What the keys show is the driven frame.
  kb->setSilent(false);
  EXPECT_EQ(call("getLightingCustom"), frame);
}

// With the device closed, the first packet already fails. The call has to fail, name the packet
// and its LEDs in the log, and not try the next one, since a frame with a gap is of no use.
TEST_F(LightingOps, DirectDrivePacketThatCannotBeSentStopsTheStreamAndIsLogged) {
  sdk->closeDevice();
  EXPECT_FALSE(failure("setLightingDirectDrive", json::array({{{"area", "Keyboard"}, {"data", table(6, 21)}}})).empty());
  EXPECT_TRUE(logged("Direct drive packet 0 (LEDs 0-14)")) << (logs.empty() ? "" : logs.back());
  EXPECT_FALSE(logged("packet 1 "));
  EXPECT_TRUE(sent(5).empty());
}

// Failures come out in two ways. The base block and the LED tables answer with an error record as
// their normal result, while the palette and the colour correction fail the call, so a caller has
// to handle both.
TEST_F(LightingOps, SilentKeyboardGivesFailureValuesForReadsAndFailsTheOtherBlocks) {
  kb->setSilent(true);
  const json base = {{"area", "Keyboard"}, {"config", "Base"}};
  EXPECT_EQ(call("getLightingBase", json::array({base})), (json{{"error", "timeout"}}));
  EXPECT_EQ(call("getLightingCustom"), (json{{"error", "timeout"}}));
  EXPECT_EQ(call("getDecorate1Custom", json::array({{{"rows", 1}, {"cols", 22}, {"area", "Decorate1"}}})),
            (json{{"error", "timeout"}}));
  // Looks at page numbers and not at how many requests there were, so asking for page 0 again
  // would pass, but going on to page 1 after a failure would not.
  for (const auto& r : sent(3)) EXPECT_EQ(r[3], 0) << "a read went on after a failed page: " << hexDump(r);
  EXPECT_EQ(failure("getLightingPalette", json::array({base})), "timeout");
  EXPECT_EQ(failure("setLightingColorCorrection", json::array({{{"area", "Keyboard"}, {"data", {{"R", 1}}}}})), "timeout");
}

TEST_F(LightingOps, KeyboardThatStopsAnsweringMidTableFailsTheRead) {
  // Answers the first three read-back pages only.
  kb->setGroupHandler(5, [](sim::VirtualKeyboard&, const proto::Report& q) {
    std::vector<proto::Report> replies;
    if (q[1] == 3 && q[3] < 3) replies.push_back(proto::buildReport({5, 3, q[2], q[3]}));
    return replies;
  });
  // The three pages that did arrive are not returned as a partial table: one missing page turns
  // the whole read into an error.
  EXPECT_EQ(call("getLightingCustom"), (json{{"error", "timeout"}}));
  // Page 3 may be asked for, as that is the request that fails, but nothing beyond it.
  for (const auto& r : sent(3)) EXPECT_LE(r[3], 3) << hexDump(r);
  EXPECT_TRUE(logged("page 3")) << (logs.empty() ? "" : logs.back());
}

// Unlike direct drive, a failed page does not stop the others here. All nine are tried and each
// gets its own log line, and then a single failure gives the number written and the reason.
TEST_F(LightingOps, PageWritesThatFailAreLoggedAndFailTheCall) {
  kb->setSilent(true);
  // Nine pages time out one after another in the queue; the call then says none was written.
  EXPECT_EQ(failure("setLightingCustom", json::array({{{"area", "Keyboard"}, {"data", table(6, 21)}}})),
            "Only 0 of 9 lighting pages of Keyboard were written: timeout");
  EXPECT_EQ(pending(), 0u);
  for (int page = 0; page < 9; ++page) {
    EXPECT_TRUE(logged("Lighting page " + std::to_string(page) + " of Keyboard not written: timeout")) << page;
  }
}

// The switch state in the request is valid, so the area name alone causes the refusal. It happens
// while the arguments are read, before any report is built.
TEST_F(LightingOps, MisnamedAreaIsRefusedBeforeAnythingIsSent) {
  const std::string why = failure("setLightingBase", json::array({{{"area", "Decorate9"}, {"data", {{"open", "Open"}}}}}));
  EXPECT_NE(why.find("Invalid arguments for setLightingBase"), std::string::npos) << why;
  EXPECT_TRUE(kb->received().empty());
}

// The page number is one byte, so 256 pages of 15 LEDs, 3840 in all, are the limit. The read is
// refused from its rows and columns alone, and the write from the table it is given.
TEST_F(LightingOps, TableTooLargeForOneBytePageNumbersIsRefused) {
  // 255 x 255 LEDs would need 4335 pages; page numbers would repeat after 256.
  EXPECT_EQ(failure("getDecorate1Custom", json::array({{{"rows", 255}, {"cols", 255}, {"area", "Decorate1"}}})),
            "An LED table holds at most 3840 LEDs (256 pages)");
  // 3841 is the smallest count over the limit: its last LED would need page 256, which would go
  // out as page 0 and overwrite the first LEDs.
  EXPECT_EQ(failure("setDecorate1Custom", json::array({{{"area", "Decorate1"}, {"data", table(3841, 1)}}})),
            "An LED table holds at most 3840 LEDs (256 pages)");
  EXPECT_TRUE(kb->received().empty());
}

// The typed methods other core code calls directly (the configuration export and import).
TEST_F(LightingOps, TypedMethodsWriteAndReadBackTheSameRecords) {
  sdk::LightingController& lighting = sdk->lightingController;
  proto::LightingBaseSettings settings;
  settings.open = proto::LightingOpenState::OpenUp;
  settings.mode = 3;
  settings.luminance = 40;
  settings.speed = 20;
  // The direction is kept as its raw byte in the settings, unlike the switch state, which is an
  // enum value.
  settings.direction = proto::byteOf(proto::LightingDirection::Backward);
  settings.selectStaticColor = 4;
  const proto::LightingBase written =
      run(lighting.setLightingBase(proto::LightingArea::Keyboard, settings, proto::LightingLamp::Double));
  EXPECT_EQ(written.area, proto::byteOf(proto::LightingArea::Keyboard));
  // Compares the whole settings record, so a field that is lost or changed on the way out or back
  // fails here.
  EXPECT_EQ(written.settings, settings);
  ASSERT_EQ(sent(2).size(), 1u);
  EXPECT_EQ(sent(2)[0][4], 2) << "OpenUp travels as its own code: " << hexDump(sent(2)[0]);
  EXPECT_EQ(run(lighting.getLightingBase(proto::LightingArea::Keyboard, proto::LightingLamp::Double)).settings, settings);
  // Read for single lighting, the same switch byte is simply on.
  EXPECT_EQ(run(lighting.getLightingBase(proto::LightingArea::Keyboard)).settings.open, proto::LightingOpenState::Open);

  std::vector<proto::PaletteColor> colors;
  for (int i = 0; i < 8; ++i) {
    colors.push_back({static_cast<std::uint8_t>(30 * i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i), 0});
  }
  EXPECT_EQ(run(lighting.setLightingPalette(proto::LightingArea::Decorate1, colors)).staticColors, colors);
  EXPECT_EQ(run(lighting.getLightingPalette(proto::LightingArea::Decorate1)).staticColors, colors);
  const proto::ColorCorrection correction{10, 20, 30};
  EXPECT_EQ(run(lighting.setLightingColorCorrection(proto::LightingArea::Keyboard, correction)), correction);
  EXPECT_EQ(run(lighting.getLightingColorCorrection(proto::LightingArea::Keyboard)), correction);

  // One row of 16 LEDs, so the write reports two pages. The read is given the same 1 x 16 shape,
  // and without it the rows could not be rebuilt from the flat pages.
  proto::LedTable strip(1);
  for (int n = 0; n < 16; ++n) {
    strip[0].push_back({static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(2 * n), static_cast<std::uint8_t>(255 - n), true});
  }
  EXPECT_EQ(run(lighting.setDecorate1Custom(proto::LightingArea::Decorate1, strip)), 2u);
  EXPECT_EQ(run(lighting.getDecorate1Custom(proto::LightingArea::Decorate1, 1, 16)), strip);
}

// The operations called by name turn these timeouts into an error record. The typed methods fail
// instead, so direct callers cannot mistake an error for data. The log line names the area and,
// for a table, the page.
TEST_F(LightingOps, TypedPolledReadsFailWhereTheirOperationsAnswerWithAnErrorRecord) {
  kb->setSilent(true);
  EXPECT_EQ(failureOf(sdk->lightingController.getLightingBase(proto::LightingArea::Keyboard)), "timeout");
  EXPECT_TRUE(logged("Lighting base of Keyboard not read: timeout"));
  EXPECT_EQ(failureOf(sdk->lightingController.getLightingCustom()), "timeout");
  EXPECT_TRUE(logged("Lighting table of Keyboard not read at page 0: timeout"));
}

// A key press on the keyboard changes the lighting without any request from the host, and the
// change arrives as an event that carries the full base block.
TEST_F(LightingOps, LightingKeyOnTheKeyboardRaisesLightingBase) {
  call("getDoubleLighting");  // the device base now decodes the keyboard area's four states
  std::vector<json> events;
  sdk->on("lightingBase", [&events](const json& e) { events.push_back(e); });
  ASSERT_TRUE(sim::pressLightingKey(*kb, sim::LightingKey::Dimmer));
  runFor(100ms);
  // One press must give exactly one event. The dimmer takes luminance from the starting 80 to 70
  // and leaves the switch as it was.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["area"], "Keyboard") << events[0];
  EXPECT_EQ(events[0]["luminance"], 70) << events[0];
  EXPECT_EQ(events[0]["open"], "Open") << events[0];
  ASSERT_TRUE(sim::pressLightingKey(*kb, sim::LightingKey::Toggle));
  runFor(100ms);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["open"], "Close") << events[1];
  // The keyboard keeps what the keys set.
  EXPECT_EQ(call("getLightingBase", json::array({{{"area", "Keyboard"}}}))["luminance"], 70);
}

}  // namespace
}  // namespace quorvex::testing
