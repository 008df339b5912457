// The Lighting firmware of the virtual keyboards: replies byte by byte, what it keeps per profile
// and area, and what the LEDs show.
#include <gtest/gtest.h>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "sim/lighting_state.h"

namespace quorvex::sim {
namespace {

using proto::Report;
using quorvex::testing::hexDump;

// Talks to the group's answer function without a backend. What is kept lives in `state`, and
// `common` tells which profile a request is meant for, so a test changes profile by assigning to
// it.
class LightingFirmwareTest : public ::testing::Test {
 protected:
  // The one reply to a request (a failure and zeros when there is not exactly one).
  Report ask(std::initializer_list<int> request) {
    const auto replies = answerLightingGroup(state, common, proto::buildReport(request));
    EXPECT_EQ(replies.size(), 1u) << hexDump(proto::buildReport(request));
    return replies.empty() ? Report{} : replies.front();
  }
  // For requests that may rightly go unanswered, where `ask` would record a failure.
  std::size_t replyCount(std::initializer_list<int> request) {
    return answerLightingGroup(state, common, proto::buildReport(request)).size();
  }

  // A full-size keyboard: double lighting, a 1 x 22 strip as area 1.
  LightingState state{*findModel("magnetic-wired")};
  CommonFirmwareState common;
};

TEST_F(LightingFirmwareTest, AreasAreThoseOfTheAreaQueryWithTheKeyMatrixFirst) {
  ASSERT_EQ(state.areas.size(), lightingAreasOf(*findModel("magnetic-wired")).size());
  EXPECT_EQ(state.areas[0].rows, 6);
  EXPECT_EQ(state.areas[0].cols, 21);
  // 126 is 6 x 21: LEDs are kept for every matrix position, with or without a key, so a position's
  // index is row * 21 + column only if the gaps are counted too.
  EXPECT_EQ(state.profiles[0][0].leds.size(), 126u);
  EXPECT_TRUE(state.doubleLighting);
}

// Byte 2 is the area and byte 3 the block: 0 the base settings, 1 the palette, 2 the colour
// correction. Sub-command 1 reads a block and 2 writes it, and both answer in the same layout.
TEST_F(LightingFirmwareTest, RepliesEchoTheRequestHeadAndCarryTheBlockFromByteFour) {
  const Report base = ask({5, 1, 0, 0});
  EXPECT_EQ(base, proto::buildReport({5, 1, 0, 0, 3, 3, 80, 50, 0, 0})) << hexDump(base);
  const Report correction = ask({5, 2, 1, 2, 10, 20, 30});
  EXPECT_EQ(correction, proto::buildReport({5, 2, 1, 2, 10, 20, 30})) << hexDump(correction);
  const Report palette = ask({5, 1, 1, 1});
  EXPECT_EQ(std::vector<int>(palette.begin(), palette.begin() + 8), (std::vector<int>{5, 1, 1, 1, 0, 0, 255, 0}))
      << "first entry red, B G R H: " << hexDump(palette);
  // Eight palette entries of four bytes fill bytes 4 to 35, so 36 is the first byte past them.
  EXPECT_EQ(palette[36], 0) << hexDump(palette);
}

TEST_F(LightingFirmwareTest, UnknownAreaOrBlockIsEchoedEmptyAndDirectDriveIsNeverAnswered) {
  EXPECT_EQ(ask({5, 2, 9, 0, 1, 2, 3}), proto::buildReport({5, 2, 9, 0})) << "no area 9";
  EXPECT_EQ(ask({5, 1, 0, 7}), proto::buildReport({5, 1, 0, 7}));
  // A page carries 15 LEDs of four bytes. The strip's 22 fill page 0 and seven places of page 1;
  // page 2 would begin at LED 30.
  EXPECT_EQ(ask({5, 3, 1, 2}), proto::buildReport({5, 3, 1, 2})) << "page 2 is past the 22-LED strip";
  // Sub-command 5 stays silent for a known and an unknown area alike, so a host cannot learn from
  // it whether the area exists. Sub-command 9 is silent because it is unknown.
  EXPECT_EQ(replyCount({5, 5, 0, 0, 1, 2, 3, 255}), 0u);
  EXPECT_EQ(replyCount({5, 5, 9, 0}), 0u);
  EXPECT_EQ(replyCount({5, 9, 0, 0}), 0u);
}

TEST_F(LightingFirmwareTest, SwitchCodeHasFourStatesOnlyOnTheDoubleLitKeyMatrix) {
  struct Case {
    const KeyboardModel* model;
    int area;
    int written;
    int stored;
  };
  const KeyboardModel* full = findModel("magnetic-wired");
  const KeyboardModel* compact = findModel("tri-mode");
  // On the double-lit key matrix the codes 0 to 3 are distinct and 7 is stored as 3. On the strip,
  // or on a model with single lighting, 2 is stored as 1, that is, simply on.
  const Case cases[] = {{full, 0, 2, 2}, {full, 0, 1, 1}, {full, 0, 7, 3}, {full, 1, 2, 1},
                        {compact, 0, 2, 1}, {compact, 0, 0, 0}};
  for (const auto& c : cases) {
    // Each case gets its own state, since the model differs and an earlier write must not supply
    // the expected value.
    LightingState s(*c.model);
    const auto replies = answerLightingGroup(s, common, proto::buildReport({5, 2, c.area, 0, c.written, 1, 50, 50}));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0][4], c.stored) << c.model->name << " area " << c.area << " wrote " << c.written;
  }
}

// 200 and 101 are both stored as 100. The 5 in byte 8 comes back as 0, while the 1 after it is
// kept, so an out-of-range value there is not carried over.
TEST_F(LightingFirmwareTest, LevelsAreHeldToOneHundred) {
  const Report r = ask({5, 2, 0, 0, 3, 2, 200, 101, 5, 1});
  EXPECT_EQ(r, proto::buildReport({5, 2, 0, 0, 3, 2, 100, 100, 0, 1})) << hexDump(r);
}

TEST_F(LightingFirmwareTest, SettingsAreKeptPerProfileAndArea) {
  ask({5, 2, 0, 0, 3, 7, 40, 20, 1, 2});
  ask({5, 2, 1, 2, 11, 22, 33});
  common.profile = 2;
  // Byte 5 was written as 7 in profile 0, so the factory's 3 shows that profile 2 was not touched.
  // The correction is checked in the same way against its factory value of 100 for each channel.
  EXPECT_EQ(ask({5, 1, 0, 0})[5], 3) << "each profile starts from the factory";
  EXPECT_EQ(ask({5, 1, 1, 2}), proto::buildReport({5, 1, 1, 2, 100, 100, 100}));
  common.profile = 0;
  EXPECT_EQ(ask({5, 1, 0, 0}), proto::buildReport({5, 1, 0, 0, 3, 7, 40, 20, 1, 2}));
  EXPECT_EQ(ask({5, 1, 0, 2}), proto::buildReport({5, 1, 0, 2, 100, 100, 100})) << "the key matrix's correction is apart";
  EXPECT_EQ(ask({5, 1, 1, 2}), proto::buildReport({5, 1, 1, 2, 11, 22, 33}));
}

TEST_F(LightingFirmwareTest, LedsShowCustomColourElsePaletteColourAndNothingWhenOff) {
  // The fourth byte of an LED marks a colour of its own: LED 0 has 255 and shows 1, 2, 3; LED 1
  // has 0, so its 4, 5, 6 is ignored and the palette colour chosen in byte 9 is shown.
  const Report written = ask({5, 4, 0, 0, 1, 2, 3, 255, 4, 5, 6, 0});
  EXPECT_EQ(written, proto::buildReport({5, 4, 0, 0, 1, 2, 3, 255, 4, 5, 6, 0})) << hexDump(written);
  ask({5, 2, 0, 0, 3, 0, 80, 50, 0, 5});  // palette entry 5: blue
  const Report lit = ask({5, 3, 0, 0});
  EXPECT_EQ(std::vector<int>(lit.begin() + 4, lit.begin() + 12), (std::vector<int>{1, 2, 3, 255, 255, 0, 0, 0}))
      << hexDump(lit);
  // With the switch at 0 the colours read as zero, but LED 0 keeps its 255 flag, so reading a dark
  // keyboard does not mean that its custom marks are lost.
  ask({5, 2, 0, 0, 0, 0, 80, 50, 0, 5});  // off
  const Report dark = ask({5, 3, 0, 0});
  EXPECT_EQ(std::vector<int>(dark.begin() + 4, dark.begin() + 12), (std::vector<int>{0, 0, 0, 255, 0, 0, 0, 0}))
      << hexDump(dark);
}

TEST_F(LightingFirmwareTest, DirectDriveChangesWhatIsShownUntilTheProfileChanges) {
  const std::vector<int> blue{255, 0, 0, 0};  // the strip's factory colour, B G R flag
  // Returns the first LED of a page on the strip, so page 0 stands for LED 0 and page 1 for LED
  // 15.
  auto led = [this](int page) {
    const Report r = ask({5, 3, 1, page});
    return std::vector<int>(r.begin() + 4, r.begin() + 8);
  };
  ask({5, 4, 1, 0, 1, 2, 3, 255});
  EXPECT_EQ(replyCount({5, 5, 1, 1, 9, 8, 7, 0}), 0u);  // LED 15 of the strip
  EXPECT_EQ(led(1), (std::vector<int>{9, 8, 7, 0}));
  EXPECT_EQ(led(0), (std::vector<int>{1, 2, 3, 255})) << "LED 0 is not driven";
  // The strip is read once under profile 1 before the switch back, so the state has answered for
  // another profile in between. Profile 0 then shows the factory blue on LED 15, not the 9, 8, 7
  // that was driven there.
  common.profile = 1;
  EXPECT_EQ(led(1), blue);
  common.profile = 0;
  EXPECT_EQ(led(1), blue) << "the driven colour ended with the switch";
}

TEST_F(LightingFirmwareTest, LightingKeysChangeTheKeyMatrixAndReportItAsARead) {
  // One press lowers the factory brightness from 80 to 70. The report has the head of a base
  // settings read, 5, 1, 0, 0, so a host can decode it with the code it uses for a reply.
  const Report dimmer = applyLightingKey(state, common, LightingKey::Dimmer);
  EXPECT_EQ(dimmer, proto::buildReport({5, 1, 0, 0, 3, 3, 70, 50, 0, 0})) << hexDump(dimmer);
  const Report off = applyLightingKey(state, common, LightingKey::Toggle);
  EXPECT_EQ(off[4], 0);
  // The switch returns to 3 and not to 1, so toggling remembers which lights were on before it
  // turned them off.
  EXPECT_EQ(applyLightingKey(state, common, LightingKey::Toggle)[4], 3) << "both lights back on";
  // The colour index starts at 0 and the palette has eight entries, so the eighth press steps from
  // 7 back to 0.
  for (int i = 0; i < 8; ++i) applyLightingKey(state, common, LightingKey::NextColour);
  EXPECT_EQ(ask({5, 1, 0, 0})[9], 0) << "eight presses come round to the first colour";
}

}  // namespace
}  // namespace quorvex::sim
