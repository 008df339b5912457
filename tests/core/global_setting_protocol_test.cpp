// Global group (2) and group 10: every builder's bytes and every decoder's record, with the edge
// cases that matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/protocol/global_setting_protocol.h"
#include "device/sdk/operations/global_setting_operations.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;
namespace gp = globalSettingProtocol;

// Checks the wire format without a device: builders are called directly and their reports compared
// with literal bytes, and decoders are fed handmade replies. BuildCase rows drive the request
// table, while nameReply supplies the full-length replies for the profile-name tests. In both
// directions byte 0 is the group and byte 1 the sub-command, with the payload further on, mostly
// from byte 3. The decoded records are also turned into JSON, since that shape is checked here
// too.
struct BuildCase {
  const char* name;
  hid::OutReport request;
  std::vector<int> bytes;  // then zeros to 64
};

TEST(GlobalRequests, CarryTheirBytesThenZeros) {
  const BuildCase cases[] = {
      {"GFSRestore All", gp::GFSRestore("All"), {2, 1, 0}},
      {"GFSRestore Axis", gp::GFSRestore("Axis"), {2, 1, 7}},
      {"GFSParamSave Lighting", gp::GFSParamSave("Lighting"), {2, 2, 3}},
      {"GFSSystemSettingList ReadList", gp::GFSSystemSettingList("ReadList"), {2, 4, 0}},
      {"GFSSystemSetting Read", gp::GFSSystemSetting("Read"), {2, 4, 1}},
      {"GFSSystemSetting Read ignores os", gp::GFSSystemSetting("Read", "MAC"), {2, 4, 1}},
      {"GFSSystemSetting Write MAC", gp::GFSSystemSetting("Write", "MAC"), {2, 4, 2, 1}},
      {"GFSSystemSetting Write default WIN", gp::GFSSystemSetting("Write"), {2, 4, 2, 0}},
      {"GFSRateOfReturnList", gp::GFSRateOfReturnList(), {2, 5, 0}},
      {"GFSRateOfReturn Read", gp::GFSRateOfReturn("Read"), {2, 5, 1}},
      {"GFSRateOfReturn Write R125Hz", gp::GFSRateOfReturn("Write", "R125Hz"), {2, 5, 2, 6}},
      {"GFSConfigSwitchList", gp::GFSConfigSwitchList("ReadList"), {2, 3, 0}},
      {"GFSConfigSwitch Read", gp::GFSConfigSwitch("Read"), {2, 3, 1}},
      {"GFSConfigSwitch Write Config3", gp::GFSConfigSwitch("Write", "Config3"), {2, 3, 2, 2}},
      {"GFSConfigSwitch Write unknown slot", gp::GFSConfigSwitch("Write", "Config9"), {2, 3, 2, 0}},
      {"GFSConfigNameGet 2", gp::GFSConfigNameGet(2), {2, 3, 3, 2}},
      {"GFSConfigNameSet 1 Ab", gp::GFSConfigNameSet(1, "Ab"), {2, 3, 4, 1, 'A', 'b'}},
      {"GFSCalibration Open", gp::GFSCalibration("Open"), {2, 6, 0}},
      {"GFSCalibration Close", gp::GFSCalibration("Close"), {2, 6, 1}},
      {"GFSAxisLibQuery All", gp::GFSAxisLibQuery("All"), {2, 7, 0}},
      {"GFSLightingAreaQuery", gp::GFSLightingAreaQuery(), {2, 8, 0}},
      {"GFSDefaultAxisSet 9", gp::GFSDefaultAxisSet(9), {2, 9, 0, 9}},
      {"GFSDefaultAxisGet", gp::GFSDefaultAxisGet(), {2, 9, 1}},
      {"GFSDoubleLightingQuery", gp::GFSDoubleLightingQuery(), {2, 10, 0}},
      {"GFSSpecialLightingQuery", gp::GFSSpecialLightingQuery(), {2, 11, 0}},
      {"GFSRtPrecisionGet", gp::GFSRtPrecisionGet(), {2, 12, 0}},
      {"GFSLightingSleepTimeGet", gp::GFSLightingSleepTimeGet(), {2, 13, 1}},
      {"GFSLightingSleepTimeSet 120", gp::GFSLightingSleepTimeSet(120), {2, 13, 0, 120, 0}},
      {"GFSLightingSleepTimeSet 300", gp::GFSLightingSleepTimeSet(300), {2, 13, 0, 44, 1}},
      {"GFSLightingSleepTimeSet 0 (never)", gp::GFSLightingSleepTimeSet(0), {2, 13, 0, 0, 0}},
      {"GFSMacroSpaceInfoGet", gp::GFSMacroSpaceInfoGet(), {2, 14, 0}},
      {"shakeOptimizationGet", gp::shakeOptimizationGet(), {2, 15, 1}},
      {"shakeOptimizationSet on", gp::shakeOptimizationSet(true), {2, 15, 2, 1}},
      {"shakeOptimizationSet off", gp::shakeOptimizationSet(false), {2, 15, 2, 0}},
      {"getDeviceShellColor Read", gp::getDeviceShellColor("Read"), {10, 1, 1}},
      {"setDeviceShellColor Write", gp::setDeviceShellColor("Write", {200, 100, 50}), {10, 1, 2, 200, 100, 50, 0}},
  };
  for (const auto& c : cases) {
    // buildReport pads the listed bytes to a full report, so the comparison also catches a stray
    // byte behind the payload, not just a wrong one inside it.
    const Report expected = buildReport(std::span<const int>(c.bytes));
    EXPECT_EQ(c.request.bytes, expected) << c.name << "\n  actual:   " << hexDump(c.request.bytes)
                                         << "\n  expected: " << hexDump(expected);
    // A reply that repeats the request's leading bytes must be paired with it, so the matcher is
    // tried on the request itself.
    EXPECT_TRUE(c.request.match.accepts(ByteView(c.request.bytes))) << c.name << " refuses its own echo";
  }
}

TEST(GlobalRequests, AcceptOnlyRepliesOfTheirGroupAndSubCommand) {
  // The request starts 2 12. The second reply differs in byte 1 and the third in byte 0, and
  // either is enough for a refusal; the 5 in byte 3 of the first is payload and plays no part in
  // matching.
  const auto request = gp::GFSRtPrecisionGet();
  EXPECT_TRUE(request.match.accepts(Bytes{2, 12, 0, 5}));
  EXPECT_FALSE(request.match.accepts(Bytes{2, 13, 0, 5}));
  EXPECT_FALSE(request.match.accepts(Bytes{10, 12, 0, 5}));
  EXPECT_TRUE(gp::getDeviceShellColor("Read").match.accepts(Bytes{10, 1, 1, 1, 2, 3}));
}

TEST(ConfigName, FortyAsciiLettersAreSentAsTheFirstThirtyTwo) {
  const std::string name(40, 'q');
  const Report r = gp::GFSConfigNameSet(0, name).bytes;
  // The name field is bytes 4 to 35, which is 32 bytes. The remaining 8 letters must not spill
  // into byte 36 and beyond.
  for (std::size_t i = 4; i < 36; ++i) EXPECT_EQ(r[i], 'q') << "byte " << i << " " << hexDump(r);
  for (std::size_t i = 36; i < 64; ++i) EXPECT_EQ(r[i], 0) << "byte " << i << " " << hexDump(r);
}

TEST(ConfigName, ElevenThreeByteCharactersAreSentAsTenOfThem) {
  std::string name;
  // Eleven characters of 3 bytes make 33, one more than the field holds. A plain cut at 32 would
  // leave two bytes of the last character, so it is dropped whole and 30 bytes remain, in bytes 4
  // to 33.
  for (int i = 0; i < 11; ++i) name += "键";  // E9 94 AE
  const Report r = gp::GFSConfigNameSet(3, name).bytes;
  EXPECT_EQ(r[3], 3);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(r[4 + 3 * i], 0xE9) << hexDump(r);
    EXPECT_EQ(r[5 + 3 * i], 0x94) << hexDump(r);
    EXPECT_EQ(r[6 + 3 * i], 0xAE) << hexDump(r);
  }
  for (std::size_t i = 34; i < 64; ++i) EXPECT_EQ(r[i], 0) << "byte " << i << " " << hexDump(r);
}

TEST(ConfigName, IsCutByWholeCharactersOfAnyLength) {
  // Exactly 32 bytes is the largest name that passes unchanged. The cases below put a longer
  // character across or right up to that limit: 31 + 2 is 33 and loses it, 30 + 2 is 32 and keeps
  // it.
  EXPECT_EQ(fitConfigName(std::string(32, 'a')), std::string(32, 'a'));
  EXPECT_EQ(fitConfigName(std::string(31, 'a') + "é"), std::string(31, 'a')) << "a two-byte character at 31-32";
  EXPECT_EQ(fitConfigName(std::string(30, 'a') + "é"), std::string(30, 'a') + "é") << "fits exactly";
  EXPECT_EQ(fitConfigName(std::string(29, 'a') + "😀"), std::string(29, 'a')) << "a four-byte character at 29-32";
  // 28 + 4 fills the field, so the emoji stays and only the x after it goes.
  EXPECT_EQ(fitConfigName(std::string(28, 'a') + "😀x"), std::string(28, 'a') + "😀");
  EXPECT_EQ(fitConfigName(""), "");
}

// Builds a full reply to a name query for slot 1, with the name from byte 4 and zeros behind it.
// There is no bounds check, so a caller may pass at most 60 bytes.
Bytes nameReply(std::initializer_list<int> nameBytes) {
  Bytes r(64, 0);
  r[0] = 2, r[1] = 3, r[2] = 3, r[3] = 1;
  std::size_t i = 4;
  for (int b : nameBytes) r[i++] = static_cast<std::uint8_t>(b);
  return r;
}

TEST(ConfigName, IsReadBackWithoutItsZeroBytes) {
  EXPECT_EQ(gp::GFSConfigNameGetResult(nameReply({'G', 'a', 'm', 'e'})), "Game");
  EXPECT_EQ(gp::GFSConfigNameGetResult(nameReply({'G', 0, 'o', 0, 0})), "Go") << "zeros inside are dropped too";
  EXPECT_EQ(gp::GFSConfigNameGetResult(nameReply({0xE9, 0x94, 0xAE, 0xE7, 0x9B, 0x98})), "键盘");
  EXPECT_EQ(gp::GFSConfigNameGetResult(nameReply({})), "");
  // Filling up to the end of the report shows where the decoder stops: reading all of it would
  // give 60 letters instead of 32.
  Bytes full = nameReply({});
  for (std::size_t i = 4; i < 64; ++i) full[i] = 'z';
  EXPECT_EQ(gp::GFSConfigNameGetResult(full), std::string(32, 'z')) << "only bytes 4-35 hold the name";
}

TEST(ConfigName, InvalidUtf8ReadsAsReplacementCharacters) {
  // The expected literal is split in two because a hex escape takes every hex digit that follows,
  // so "\xBDb" would be read as one oversized character.
  EXPECT_EQ(gp::GFSConfigNameGetResult(nameReply({'a', 0xFF, 'b'})), "a\xEF\xBF\xBD" "b");
  // The two bytes of the unfinished character become one replacement character together, and the c
  // that interrupts them is kept.
  EXPECT_EQ(gp::GFSConfigNameGetResult(nameReply({0xE9, 0x94, 'c'})), "\xEF\xBF\xBD" "c") << "a cut sequence";
  EXPECT_EQ(gp::GFSConfigNameGetResult(nameReply({0xE9, 0x94})), "\xEF\xBF\xBD") << "cut at the end";
  // C0 80 would be a two-byte spelling of zero, which UTF-8 forbids. Unlike a cut sequence, it
  // gives one replacement character for each byte.
  EXPECT_EQ(decodeUtf8(Bytes{0xC0, 0x80}), "\xEF\xBF\xBD\xEF\xBF\xBD") << "overlong forms are refused byte by byte";
  // The JSON library's dump throws on invalid UTF-8 by default, so a name that kept bad bytes
  // would break whatever serialises it later.
  EXPECT_NO_THROW((void)nlohmann::json(gp::GFSConfigNameGetResult(nameReply({0x80, 0xFE}))).dump());
}

TEST(ConfigName, SetReplyIsHandedBackUnchanged) {
  const Bytes reply = nameReply({'x'});
  EXPECT_EQ(gp::GFSConfigNameSetResult(reply), reply);
}

TEST(EnumReplies, DecodeByteThreeToNameAndValue) {
  EXPECT_EQ(gp::GFSConfigSwitchResult(Bytes{2, 3, 2, 2}), (EnumValue{"Config3", 2}));
  // 7 matches no slot. The number is kept with an empty name, so a caller can still tell what the
  // keyboard sent.
  EXPECT_EQ(gp::GFSConfigSwitchResult(Bytes{2, 3, 1, 7}), (EnumValue{std::nullopt, 7}));
  EXPECT_EQ(gp::GFSSystemSettingResult(Bytes{2, 4, 1, 1}), (EnumValue{"MAC", 1}));
  EXPECT_EQ(gp::GFSRateOfReturnResult(Bytes{2, 5, 1, 3}), (EnumValue{"R1KHz", 3}));
  EXPECT_EQ(gp::GFSRestoreResult(Bytes{2, 1, 0, 0}), (EnumValue{"All", 0}));
  EXPECT_EQ(gp::GFSParamSaveResult(Bytes{2, 2, 6, 6}), (EnumValue{"Macro", 6}));
  EXPECT_EQ(gp::GFSCalibrationResult(Bytes{2, 6, 1, 1}), (EnumValue{"Close", 1}));
  EXPECT_EQ(toJson(EnumValue{"Config3", 2}), (nlohmann::json{{"key", "Config3"}, {"value", 2}}));
  EXPECT_EQ(toJson(EnumValue{std::nullopt, 9}), (nlohmann::json{{"key", nullptr}, {"value", 9}}));
}

TEST(ListReplies, RateListGivesNamesAndOptionsWithoutTheLeadingR) {
  // Byte 3 is the count and the rate codes follow, here 0, 1, 3 and 6. The codes have gaps because
  // a keyboard lists only the rates it offers.
  const NameList rates = gp::GFSRateOfReturnListResult(Bytes{2, 5, 0, 4, 0, 1, 3, 6});
  EXPECT_EQ(rates.total, 4);
  EXPECT_EQ(rates.list, (std::vector<std::optional<std::string>>{"R8KHz", "R4KHz", "R1KHz", "R125Hz"}));
  // An option's value is its position in the list, not the rate's code: R1KHz has code 3 but
  // stands third, so its value is 2, and R125Hz with code 6 gets 3.
  const auto options = rateOptions(rates);
  const std::vector<RateOption> expected{
      {"8KHz", 0, "R8KHz"}, {"4KHz", 1, "R4KHz"}, {"1KHz", 2, "R1KHz"}, {"125Hz", 3, "R125Hz"}};
  EXPECT_EQ(options, expected);
  EXPECT_EQ(toJson(options)[0], (nlohmann::json{{"label", "8KHz"}, {"value", 0}, {"key", "R8KHz"}}));
}

TEST(ListReplies, UnknownRateHasNoNameAndNoOption) {
  // Code 9 has no name but still holds its place in the list. It yields no option, and R1KHz keeps
  // value 1 from its position rather than moving up to 0.
  const NameList rates = gp::GFSRateOfReturnListResult(Bytes{2, 5, 0, 2, 9, 3});
  EXPECT_EQ(rates.list, (std::vector<std::optional<std::string>>{std::nullopt, "R1KHz"}));
  EXPECT_EQ(rateOptions(rates), (std::vector<RateOption>{{"1KHz", 1, "R1KHz"}}));
  EXPECT_EQ(toJson(rates), (nlohmann::json{{"total", 2}, {"list", {nullptr, "R1KHz"}}}));
}

TEST(ListReplies, OsModeListNamesEachByte) {
  const NameList os = gp::GFSSystemSettingResultList(Bytes{2, 4, 0, 2, 0, 1});
  EXPECT_EQ(os.total, 2);
  EXPECT_EQ(os.list, (std::vector<std::optional<std::string>>{"WIN", "MAC"}));
}

TEST(ListReplies, ProfileListNamesSlotsFromZeroUpToTenWithoutNamesAboveThree) {
  // This reply carries just a count, no slot codes, so the names are made by counting up from slot
  // zero.
  EXPECT_EQ(gp::GFSConfigSwitchListResult(Bytes{2, 3, 0, 4}).list,
            (std::vector<std::optional<std::string>>{"Config1", "Config2", "Config3", "Config4"}));
  EXPECT_EQ(gp::GFSConfigSwitchListResult(Bytes{2, 3, 0, 1}).list, (std::vector<std::optional<std::string>>{"Config1"}));
  // The total reports the keyboard's 12 as sent, while the list stops at 10 entries. Callers must
  // therefore not index the list by the total.
  const NameList many = gp::GFSConfigSwitchListResult(Bytes{2, 3, 0, 12});
  EXPECT_EQ(many.total, 12);
  ASSERT_EQ(many.list.size(), 10u);
  EXPECT_EQ(many.list[3], "Config4");
  EXPECT_EQ(many.list[4], std::nullopt);
  EXPECT_EQ(gp::GFSConfigSwitchListResult(Bytes{2, 3, 0, 0}).list.size(), 0u);
}

TEST(ListReplies, SwitchLibraryIsSixteenBitLittleEndianIds) {
  // Each id takes two bytes, low byte first: 02 01 becomes 0x0102. The last pair checks that the
  // top of the range stays unsigned.
  const AxisList axes = gp::GFSAxisLibQueryAllResult(Bytes{2, 7, 0, 3, 0x01, 0x01, 0x02, 0x01, 0xFF, 0xFF});
  EXPECT_EQ(axes, (AxisList{3, {0x0101, 0x0102, 0xFFFF}}));
  EXPECT_EQ(gp::GFSAxisLibQueryAllResult(Bytes{2, 7, 0, 0}), (AxisList{0, {}}));
  EXPECT_EQ(gp::GFSAxisLibQueryCurrentResult(Bytes{2, 7, 0, 5}), 5);
}

TEST(ListReplies, LightingAreasAreFourBytesEach) {
  // A record is index, count, rows and columns. The first area has 104 lights in a 6 by 21 grid of
  // 126 cells, so the count can't be derived from the grid.
  const LightingAreas areas = gp::GFSLightingAreaQueryResult(Bytes{2, 8, 0, 2, 0, 104, 6, 21, 1, 22, 1, 22});
  EXPECT_EQ(areas, (LightingAreas{2, {{0, 104, 6, 21}, {1, 22, 1, 22}}}));
  EXPECT_EQ(toJson(areas)["areas"][1], (nlohmann::json{{"index", 1}, {"count", 22}, {"rows", 1}, {"cols", 22}}));
}

TEST(ValueReplies, PrecisionIsThousandthsOfAMillimetreExactly) {
  // Doubles are compared exactly on purpose. Dividing 5 by 1000 gives the same nearest double as
  // the literal 0.005, whereas multiplying by an already rounded 0.001 can differ in the last bit.
  EXPECT_EQ(gp::GFSRtPrecisionGetResult(Bytes{2, 12, 0, 5}), 0.005);
  EXPECT_EQ(gp::GFSRtPrecisionGetResult(Bytes{2, 12, 0, 10}), 0.01);
  EXPECT_EQ(gp::GFSRtPrecisionGetResult(Bytes{2, 12, 0, 1}), 0.001);
  EXPECT_EQ(gp::GFSRtPrecisionGetResult(Bytes{2, 12, 0, 0}), 0.0);
  EXPECT_EQ(gp::GFSRtPrecisionGetResult(Bytes{2, 12, 0, 255}), 0.255);
}

TEST(ValueReplies, SpecialLightingMapsZeroOneTwoToOneThreeFiveElseOne) {
  const std::pair<int, int> cases[] = {{0, 1}, {1, 3}, {2, 5}, {3, 1}, {7, 1}, {255, 1}};
  for (const auto& [byte, segments] : cases) {
    EXPECT_EQ(gp::GFSSpecialLightingResult(Bytes{2, 11, 0, static_cast<std::uint8_t>(byte)}), segments) << byte;
  }
}

TEST(ValueReplies, SleepTimeIsSixteenBitLittleEndian) {
  // 44 + 1 * 256 is 300. Byte 2 is 0 in the reply to a write and 1 in the reply to a read, and one
  // decoder handles both.
  EXPECT_EQ(gp::GFSLightingSleepTimeResult(Bytes{2, 13, 0, 44, 1}), 300);
  EXPECT_EQ(gp::GFSLightingSleepTimeResult(Bytes{2, 13, 1, 120, 0}), 120);
  EXPECT_EQ(gp::GFSLightingSleepTimeResult(Bytes{2, 13, 1, 0xFF, 0xFF}), 65535);
}

TEST(ValueReplies, MacroSpaceDoubleLightingShakeAndShellColour) {
  // The second number is 16 bits with the low byte first: 0xC0 + 3 * 256 is 192 + 768, or 960.
  EXPECT_EQ(gp::GFSMacroSpaceInfoGetResult(Bytes{2, 14, 0, 16, 0xC0, 0x03}), (MacroSpaceInfo{16, 960}));
  EXPECT_EQ(toJson(MacroSpaceInfo{32, 1920}), (nlohmann::json{{"macroCount", 32}, {"macroNumber", 1920}}));
  EXPECT_EQ(gp::GFSDoubleLightingResult(Bytes{2, 10, 0, 1}), 1);
  EXPECT_EQ(gp::GFSDoubleLightingResult(Bytes{2, 10, 0, 0}), 0);
  EXPECT_TRUE(gp::shakeOptimizationResult(Bytes{2, 15, 1, 1}));
  EXPECT_FALSE(gp::shakeOptimizationResult(Bytes{2, 15, 2, 0}));
  EXPECT_EQ(gp::getDeviceShellColorData(Bytes{10, 1, 1, 200, 100, 50}), (ShellColor{200, 100, 50}));
  EXPECT_EQ(gp::setDeviceShellColorData(Bytes{10, 1, 2, 1, 2, 3}), (ShellColor{1, 2, 3}));
  EXPECT_EQ(toJson(ShellColor{1, 2, 3}), (nlohmann::json{{"R", 1}, {"G", 2}, {"B", 3}}));
  // The header 10 1 1 is the same as that of a shell colour read. This decoder takes byte 3 alone,
  // which is the red value in a colour reply.
  EXPECT_EQ(gp::customCommand(Bytes{10, 1, 1, 4}), 4);
}

TEST(ValueReplies, ShortRepliesReadAsZeros) {
  // Missing bytes count as zero, and zero is a real slot, so a cut reply can't be told from a
  // genuine Config1 by its result.
  EXPECT_EQ(gp::GFSConfigSwitchResult(Bytes{2, 3}), (EnumValue{"Config1", 0}));
  // The count of 2 arrived but none of the 8 record bytes did. Both areas are still produced,
  // filled with zeros, so the list's length agrees with the total.
  EXPECT_EQ(gp::GFSLightingAreaQueryResult(Bytes{2, 8, 0, 2}), (LightingAreas{2, {{0, 0, 0, 0}, {0, 0, 0, 0}}}));
  EXPECT_EQ(gp::GFSConfigNameGetResult(Bytes{2, 3, 3}), "");
}

}  // namespace
}  // namespace quorvex::proto
