// Lighting replies (group 5): base block, palette and per-LED colour pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "device/protocol/lighting_protocol.h"
#include "device/sdk/operations/lighting_operations.h"
#include "byte_dump.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;

// The base block of a reply as the operations and events hand it on.
nlohmann::json baseOf(ByteView r, std::string_view lamp) { return toJson(lightingBaseData(r, lampNamed(lamp))); }

// A 64-byte reply starting with `prefix`.
Bytes replyOf(const Bytes& prefix) {
  // The copy has no bounds check, so `prefix` must not be longer than a report. Bytes it does not
  // set are 0, which decoders read as real values, for example area 0 or a switch that is off.
  Bytes r(kReportSize, 0);
  std::copy(prefix.begin(), prefix.end(), r.begin());
  return r;
}

// The same state byte means different things depending on lamp and area. State 2 reads as OpenUp
// for area 0 of double lighting, but as plain Open for area 2 or for single lighting, where any
// value but 0 is on.
TEST(LightingBaseReply, SwitchStateHasFourValuesOnlyForTheKeyboardAreaOfDoubleLighting) {
  struct Case {
    std::string_view lamp;
    std::uint8_t area;
    std::uint8_t state;
    const char* open;
  };
  // States above 3 have no name of their own. 7 and 255 read as Open even where four states exist,
  // so an unexpected byte never comes out as Close.
  const Case cases[] = {
      {kDoubleLighting, 0, 0, "Close"},  {kDoubleLighting, 0, 1, "OpenDown"}, {kDoubleLighting, 0, 2, "OpenUp"},
      {kDoubleLighting, 0, 3, "Open"},   {kDoubleLighting, 0, 7, "Open"},     {kDoubleLighting, 0, 255, "Open"},
      {kSingleLighting, 0, 0, "Close"},  {kSingleLighting, 0, 1, "Open"},     {kSingleLighting, 0, 2, "Open"},
      {kSingleLighting, 0, 7, "Open"},   {kDoubleLighting, 2, 0, "Close"},    {kDoubleLighting, 2, 1, "Open"},
      {kDoubleLighting, 2, 2, "Open"},   {kDoubleLighting, 1, 3, "Open"},     {kSingleLighting, 2, 2, "Open"},
  };
  for (const auto& c : cases) {
    const Bytes r = replyOf({5, 1, c.area, 0, c.state});
    EXPECT_EQ(baseOf(r, c.lamp).at("open"), c.open) << c.lamp << "\n  reply: " << hexDump(r);
  }
}

// Every field has a different value, so two swapped offsets cannot cancel out. The 99 in byte 10
// lies just after the last field and must not appear in the result.
TEST(LightingBaseReply, DecodesEveryFieldFromBytesTwoAndFourToNine) {
  const Bytes r = replyOf({5, 1, 2, 0, 1, 4, 80, 55, 1, 6, 99});
  const nlohmann::json expected{{"area", "Decorate2"}, {"open", "Open"},        {"mode", 4},
                                {"luminance", 80},     {"speed", 55},          {"direction", "Backward"},
                                {"selectStaticColor", 6}};
  EXPECT_EQ(baseOf(r, kSingleLighting), expected) << hexDump(r);
}

// An unknown direction gives JSON null under a key that is still present. The lookup with at()
// throws if the key is missing, so leaving the field out would fail the test.
TEST(LightingBaseReply, DirectionZeroIsForwardOneBackwardOtherNone) {
  const std::pair<std::uint8_t, nlohmann::json> cases[] = {{0, "Forward"}, {1, "Backward"}, {2, nullptr}, {255, nullptr}};
  for (const auto& [direction, expected] : cases) {
    const Bytes r = replyOf({5, 1, 0, 0, 1, 0, 0, 0, direction});
    EXPECT_EQ(baseOf(r, kSingleLighting).at("direction"), expected) << hexDump(r);
  }
}

// Area 5 is the last one with a name, and 6 is the first value that decodes to null instead of
// failing.
TEST(LightingBaseReply, AreaNamedFromByteTwo) {
  const std::pair<std::uint8_t, nlohmann::json> cases[] = {
      {0, "Keyboard"}, {1, "Decorate1"}, {5, "Decorate5"}, {6, nullptr}};
  for (const auto& [area, expected] : cases) {
    const Bytes r = replyOf({5, 1, area, 0});
    EXPECT_EQ(baseOf(r, kSingleLighting).at("area"), expected) << hexDump(r);
  }
}

// Each byte holds its own offset, so a decoded colour tells where it was read: entry 0 is B 4, G
// 5, R 6, H 7, and entry 7 starts at byte 32. Bytes 36-63 are not zero either, so a ninth entry
// would be noticed.
TEST(LightingPaletteReply, ReadsEightEntriesFromByteFourInBgrhOrder) {
  Bytes r = replyOf({5, 1, 0, 1});
  for (std::size_t i = 4; i < kReportSize; ++i) r[i] = static_cast<std::uint8_t>(i);
  const nlohmann::json decoded = toJson(lightingPaletteData(r));
  nlohmann::json expected = nlohmann::json::array();
  for (int e = 0; e < 8; ++e) {
    const int o = 4 + 4 * e;
    expected.push_back({{"R", o + 2}, {"G", o + 1}, {"B", o}, {"H", o + 3}});
  }
  EXPECT_EQ(decoded, (nlohmann::json{{"staticColors", expected}})) << "reply: " << hexDump(r);
}

// Fifteen entries of four bytes fill the report from byte 4 to byte 63. The channels use separate
// ranges, 10-24, 40-54 and 70-84, so a swapped channel or a shifted entry cannot match by chance.
// Flags 1, 128 and 254 prove that a merely non-zero flag does not count as custom.
TEST(LightingCustomReply, ReadsFifteenEntriesInBgrOrderAndOnlyFlag255IsCustom) {
  Bytes r = replyOf({5, 3, 0, 0});
  const std::uint8_t flags[15] = {255, 254, 0, 1, 128, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255};
  for (std::size_t e = 0; e < 15; ++e) {
    const std::size_t o = 4 + 4 * e;
    r[o] = static_cast<std::uint8_t>(10 + e);      // B
    r[o + 1] = static_cast<std::uint8_t>(40 + e);  // G
    r[o + 2] = static_cast<std::uint8_t>(70 + e);  // R
    r[o + 3] = flags[e];
  }
  const nlohmann::json decoded = toJson(lightingCustomData(r));
  ASSERT_TRUE(decoded.is_array());
  ASSERT_EQ(decoded.size(), 15u) << "reply: " << hexDump(r);
  for (std::size_t e = 0; e < 15; ++e) {
    const nlohmann::json expected{{"R", 70 + e}, {"G", 40 + e}, {"B", 10 + e}, {"isCustom", flags[e] == 255}};
    EXPECT_EQ(decoded[e], expected) << "entry " << e << " flag " << int(flags[e]) << "\n  reply: " << hexDump(r);
  }
}

}  // namespace
}  // namespace quorvex::proto
