// Device group (1): the three identification requests and the decoding of their replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/protocol/device_protocol.h"
#include "device/sdk/operations/device_operations.h"
#include "byte_dump.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;

// A 64-byte reply of the device group: `command` in byte 1, each field's bytes at its offset.
Bytes reply(int command, std::initializer_list<std::pair<std::size_t, Bytes>> fields) {
  // Bytes that no field covers stay zero, so a nonzero value in a decoded record can be traced to
  // the field that the test set.
  Bytes r(kReportSize, 0);
  r[0] = 1;
  r[1] = static_cast<std::uint8_t>(command);
  // Offsets count from the start of the report, not from the end of the two header bytes. Fields
  // are copied in the order given, so a later one overwrites an earlier one where they overlap.
  // Offset plus length must stay within kReportSize, because std::copy does not check the end of
  // r.
  for (const auto& [offset, bytes] : fields) std::copy(bytes.begin(), bytes.end(), r.begin() + offset);
  return r;
}

Bytes infoReply(std::initializer_list<std::pair<std::size_t, Bytes>> fields) { return reply(2, fields); }

TEST(DeviceRequests, CarryGroupAndSubCommandThenZeros) {
  struct Case {
    const char* name;
    hid::OutReport request;
    int command;
  };
  const Case cases[] = {
      {"getDeviceProtocol", deviceProtocol::getDeviceProtocol(), 1},
      {"getDeviceInfo", deviceProtocol::getDeviceInfo(), 2},
      {"getDeviceFeature", deviceProtocol::getDeviceFeature(), 3},
  };
  for (const auto& c : cases) {
    // Value-initialised, so the comparison below covers the whole report: a stray nonzero byte
    // anywhere after the two header bytes fails the test.
    Report expected{};
    expected[0] = 1;
    expected[1] = static_cast<std::uint8_t>(c.command);
    EXPECT_EQ(c.request.bytes, expected) << c.name << "\n  actual:   " << hexDump(c.request.bytes)
                                         << "\n  expected: " << hexDump(expected);
  }
}

TEST(DeviceRequests, AcceptOnlyRepliesEchoingGroupAndSubCommand) {
  const std::pair<const char*, hid::OutReport> requests[] = {
      {"getDeviceProtocol", deviceProtocol::getDeviceProtocol()},
      {"getDeviceInfo", deviceProtocol::getDeviceInfo()},
      {"getDeviceFeature", deviceProtocol::getDeviceFeature()},
  };
  for (const auto& [name, request] : requests) {
    const int command = request.bytes[1];
    // The payload 1, 1, 4, 0 differs from the zeros in the request, so this is accepted only if
    // the match looks at the first two bytes and leaves the rest alone.
    const Bytes echo{1, static_cast<std::uint8_t>(command), 1, 1, 4, 0};
    // The rotation turns 1 into 2, 2 into 3 and 3 into 1, so the wrong sub-command is a real one
    // of the same group, as a late reply to a neighbouring request would be.
    const Bytes otherCommand{1, static_cast<std::uint8_t>(command % 3 + 1), 1, 1, 4, 0};
    // Here the sub-command is right and just the group differs, so matching on byte 1 alone would
    // not pass.
    const Bytes otherGroup{2, static_cast<std::uint8_t>(command), 1, 1, 4, 0};
    EXPECT_TRUE(request.match.accepts(echo)) << name << " refused " << hexDump(echo);
    EXPECT_FALSE(request.match.accepts(otherCommand)) << name << " accepted " << hexDump(otherCommand);
    EXPECT_FALSE(request.match.accepts(otherGroup)) << name << " accepted " << hexDump(otherGroup);
  }
}

TEST(ProtocolVersionReply, ReadsBytesTwoToFiveAndWritesThemDotted) {
  // The two 9s directly after the version are sentinels: a decoder that started late or read past
  // byte 5 would show a 9 in the result.
  const Bytes r = reply(1, {{2, {1, 1, 4, 0}}, {6, {9, 9}}});
  const ProtocolVersion v = deviceProtocol::getDeviceProtocolData(r);
  EXPECT_EQ(v, (ProtocolVersion{1, 1, 4, 0})) << hexDump(r);
  EXPECT_EQ(v.text(), "1.1.4.0");
  // 255 checks that a part is printed as an unsigned number, neither as a negative value nor as a
  // character.
  EXPECT_EQ((ProtocolVersion{255, 0, 10, 3}).text(), "255.0.10.3");
  EXPECT_EQ(ProtocolVersion{}.text(), "0.0.0.0");
}

TEST(DeviceInfoReply, ReadsBoardIdBigEndianAsUnsigned) {
  struct Case {
    Bytes bytes4to7;
    std::uint32_t boardId;
  };
  // Byte 4 is the most significant: {0, 56, 0, 1} gives 56 * 65536 + 1 = 3670017. The rows with
  // the top bit set would come out negative if the value passed through a signed 32-bit integer.
  const Case cases[] = {
      {{0, 56, 0, 1}, 3670017u},
      {{0x80, 0, 0, 1}, 2147483649u},
      {{0x12, 0x34, 0x56, 0x78}, 0x12345678u},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4294967295u},
  };
  for (const auto& c : cases) {
    const Bytes r = infoReply({{4, c.bytes4to7}});
    const DeviceInfo info = deviceProtocol::getDeviceInfoData(r);
    EXPECT_EQ(info.boardId, c.boardId) << hexDump(r);
    EXPECT_EQ(toJson(info).at("boardId"), c.boardId) << "the record's JSON keeps the unsigned value";
  }
}

TEST(DeviceInfoReply, WritesAppVersionDottedAndPcbVersionDashed) {
  struct Case {
    Bytes bytes;
    const char* app;
    const char* pcb;
  };
  const Case cases[] = {
      {{1, 0, 12, 3}, "1.0.12.3", "1-0-12-3"},
      {{255, 0, 0, 100}, "255.0.0.100", "255-0-0-100"},
  };
  for (const auto& c : cases) {
    // The two versions are neighbours, bytes 8 to 11 and bytes 12 to 15. Filling one per reply and
    // expecting zeros in the other catches an offset that is wrong by even one byte.
    const DeviceInfo app = deviceProtocol::getDeviceInfoData(infoReply({{8, c.bytes}}));
    EXPECT_EQ(app.appVersion, c.app);
    EXPECT_EQ(app.pcbVersion, "0-0-0-0") << "app version bytes leak into the pcb version";
    const DeviceInfo pcb = deviceProtocol::getDeviceInfoData(infoReply({{12, c.bytes}}));
    EXPECT_EQ(pcb.pcbVersion, c.pcb);
    EXPECT_EQ(pcb.appVersion, "0.0.0.0") << "pcb version bytes leak into the app version";
  }
}

TEST(DeviceInfoReply, ConcatenatesTheTwelveSerialBytesInDecimal) {
  struct Case {
    const char* behaviour;
    Bytes bytes17on;
    const char* sn;
  };
  // Each byte is written without padding or separator, so the length of the text varies: 1, 23, 0
  // and nine zeros give "1", "23", "0" and "000000000", 13 digits from 12 bytes. In the second row
  // the 9 lands on byte 28 and the 7 on byte 29, which already belongs to the timestamp and must
  // not appear.
  const Case cases[] = {
      {"1, 23, 0 then nine zeros", {1, 23, 0}, "1230000000000"},
      {"byte 28 is the last serial byte",
       {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 7},
       "25500000000009"},
      {"all zero", {}, "000000000000"},
  };
  for (const auto& c : cases) {
    const Bytes r = infoReply({{17, c.bytes17on}});
    EXPECT_EQ(deviceProtocol::getDeviceInfoData(r).sn, c.sn) << c.behaviour << "\n  reply: " << hexDump(r);
  }
}

TEST(DeviceInfoReply, TimestampDropsZeroBytesAndKeepsUtf8) {
  const std::string eAcute = "\xC3\xA9";
  struct Case {
    const char* behaviour;
    Bytes bytes29on;
    std::string timestamp;
  };
  // The zeros have to be removed before the bytes are taken as UTF-8: C3 and A9 form one character
  // only when they stand next to each other, which the second row separates with a zero. The third
  // row supplies 13 characters from byte 29 on, so its final '5' sits on byte 41 and must be left
  // out.
  const Case cases[] = {
      {"zeros between characters are dropped", {'2', 0, '0', '2', 0, '4', 0xC3, 0xA9}, "2024" + eAcute},
      {"zero between the two bytes of one character", {'2', 0xC3, 0, 0xA9, '4'}, "2" + eAcute + "4"},
      {"only bytes 29 to 40 are read",
       {'2', '0', '2', '4', '0', '1', '0', '2', '1', '2', '3', '4', '5'},
       "202401021234"},
      {"all zero", {}, ""},
  };
  for (const auto& c : cases) {
    const Bytes r = infoReply({{29, c.bytes29on}});
    EXPECT_EQ(deviceProtocol::getDeviceInfoData(r).timestamp, c.timestamp)
        << c.behaviour << "\n  reply: " << hexDump(r);
  }
}

TEST(DeviceInfoReply, RunModeVersion255MeansBootLoader) {
  // 254 and 1 pin the rule to equality with 255; a test for "nonzero" or for "a high value" would
  // fail on one of them.
  const std::pair<int, bool> cases[] = {{255, true}, {0, false}, {254, false}, {1, false}};
  for (const auto& [runMode, bootLoader] : cases) {
    const DeviceInfo info =
        deviceProtocol::getDeviceInfoData(infoReply({{16, {static_cast<std::uint8_t>(runMode)}}}));
    EXPECT_EQ(info.runModeVersion, runMode);
    EXPECT_EQ(info.inBootLoader(), bootLoader) << "runModeVersion " << runMode;
  }
}

TEST(DeviceInfoReply, DerivesThreeModeAndTouchOnlyForKeyboards) {
  struct Case {
    std::uint8_t type;
    std::uint8_t subType;
    bool three;
    bool touch;
  };
  // Type 1 is the one that can set either flag: subType 1 gives three-mode, 13 and 15 give touch.
  // Subtype 14 rules out a range check from 13 to 15, and the rows with types 0, 2 and 3 repeat
  // matching subtypes to show that the type is tested too.
  const Case cases[] = {
      {1, 1, true, false},   {1, 13, false, true},  {1, 15, false, true},  {1, 14, false, false},
      {1, 0, false, false},  {1, 4, false, false},  {2, 1, false, false},  {2, 13, false, false},
      {2, 15, false, false}, {0, 1, false, false},  {3, 13, false, false},
  };
  for (const auto& c : cases) {
    const DeviceInfo info = deviceProtocol::getDeviceInfoData(infoReply({{2, {c.type, c.subType}}}));
    // Asserted first, because the derived flags say nothing if the two bytes they depend on were
    // decoded wrongly.
    ASSERT_EQ(info.type, c.type);
    ASSERT_EQ(info.subType, c.subType);
    EXPECT_EQ(info.isthreeDevice(), c.three) << "type " << int(c.type) << " subType " << int(c.subType);
    EXPECT_EQ(info.isTouchDevice(), c.touch) << "type " << int(c.type) << " subType " << int(c.subType);
  }
}

TEST(DeviceInfoReply, ShortReplyDecodesMissingBytesAsZero) {
  // The type in byte 2 is the last byte present. Reading byte 3 or any later field has to yield
  // zero instead of running past the end of the vector.
  const Bytes r{1, 2, 1};
  const DeviceInfo info = deviceProtocol::getDeviceInfoData(r);
  EXPECT_EQ(info.type, 1);
  EXPECT_EQ(info.subType, 0);
  EXPECT_EQ(info.boardId, 0u);
  EXPECT_EQ(info.appVersion, "0.0.0.0");
  EXPECT_EQ(info.pcbVersion, "0-0-0-0");
  EXPECT_EQ(info.runModeVersion, 0);
  // Twelve missing serial bytes still give twelve "0" digits, while the timestamp becomes empty
  // because zero bytes are dropped there.
  EXPECT_EQ(info.sn, "000000000000");
  EXPECT_EQ(info.timestamp, "");
  EXPECT_EQ(deviceProtocol::getDeviceProtocolData(Bytes{1, 1, 1}), (ProtocolVersion{1, 0, 0, 0}));
}

// Every feature flag by "group.flag".
std::map<std::string, bool> flagsOf(const DeviceFeature& f) {
  // Flattening the nested groups into one map lets a test compare all flags at once. A flag that
  // is not listed here goes unchecked, so a new one needs an entry here and a row in the bit table
  // below.
  return {
      {"axisType.mechanical", f.axisType.mechanical},
      {"axisType.magnetic", f.axisType.magnetic},
      {"axisType.optical", f.axisType.optical},
      {"axisType.inductive", f.axisType.inductive},
      {"axisType.magnetic3D", f.axisType.magnetic3D},
      {"connectionMode.usb", f.connectionMode.usb},
      {"connectionMode.mode2_4G", f.connectionMode.mode2_4G},
      {"connectionMode.ble", f.connectionMode.ble},
      {"basicFunctions.rgbLighting", f.basicFunctions.rgbLighting},
      {"basicFunctions.knob", f.basicFunctions.knob},
      {"extendedFunctions.smallScreen", f.extendedFunctions.smallScreen},
      {"extendedFunctions.fullScreen", f.extendedFunctions.fullScreen},
      {"extendedFunctions.hapticFeedback", f.extendedFunctions.hapticFeedback},
      {"extendedFunctions.voicePlayback", f.extendedFunctions.voicePlayback},
      {"extendedFunctions.voiceRecognition", f.extendedFunctions.voiceRecognition},
      {"extendedFunctions.gamepad", f.extendedFunctions.gamepad},
      {"extendedFunctions.dotMatrix", f.extendedFunctions.dotMatrix},
  };
}

TEST(DeviceFeatureReply, EachBitSetsExactlyItsOwnFlag) {
  struct Case {
    std::size_t byte;
    int bit;
    const char* flag;
  };
  const Case cases[] = {
      {2, 0, "axisType.mechanical"},
      {2, 1, "axisType.magnetic"},
      {2, 2, "axisType.optical"},
      {2, 3, "axisType.inductive"},
      {2, 4, "axisType.magnetic3D"},
      {3, 0, "connectionMode.usb"},
      {3, 1, "connectionMode.mode2_4G"},
      {3, 2, "connectionMode.ble"},
      {4, 0, "basicFunctions.rgbLighting"},
      {4, 1, "basicFunctions.knob"},
      {5, 0, "extendedFunctions.smallScreen"},
      {5, 1, "extendedFunctions.fullScreen"},
      {5, 2, "extendedFunctions.hapticFeedback"},
      {5, 3, "extendedFunctions.voicePlayback"},
      {5, 4, "extendedFunctions.voiceRecognition"},
      {5, 5, "extendedFunctions.gamepad"},
      {5, 6, "extendedFunctions.dotMatrix"},
  };
  for (const auto& c : cases) {
    // One bit is set per reply; byte 5 with bit 6, for example, is sent as 0x40.
    const Bytes r = reply(3, {{c.byte, {static_cast<std::uint8_t>(1u << c.bit)}}});
    // Starting from a default record and switching on one entry means the comparison also fails
    // when the bit sets a second flag by mistake.
    auto expected = flagsOf(DeviceFeature{});
    // Without this check a misspelt name in the table would be inserted by operator[] below and
    // show up as a confusing map mismatch.
    ASSERT_TRUE(expected.contains(c.flag)) << c.flag;
    expected[c.flag] = true;
    EXPECT_EQ(flagsOf(deviceProtocol::getDeviceFeatureData(r)), expected)
        << "byte " << c.byte << " bit " << c.bit << "\n  reply: " << hexDump(r);
  }
}

TEST(DeviceFeatureReply, UnassignedBitsSetNoFlag) {
  // Each value is the complement of the assigned bits: byte 2 uses bits 0 to 4, leaving 0xE0; byte
  // 3 uses 0 to 2, leaving 0xF8; byte 4 uses 0 and 1, leaving 0xFC; byte 5 uses 0 to 6, leaving
  // 0x80. Assigning a new bit means changing the mask here.
  const Bytes r = reply(3, {{2, {0xE0, 0xF8, 0xFC, 0x80}}});
  const auto flags = flagsOf(deviceProtocol::getDeviceFeatureData(r));
  EXPECT_TRUE(std::ranges::none_of(flags, [](const auto& kv) { return kv.second; })) << hexDump(r);
  // The counterpart with every bit set shows that the unassigned bits do not disturb the assigned
  // ones either.
  const auto all = flagsOf(deviceProtocol::getDeviceFeatureData(reply(3, {{2, {0xFF, 0xFF, 0xFF, 0xFF}}})));
  EXPECT_TRUE(std::ranges::all_of(all, [](const auto& kv) { return kv.second; }));
}

}  // namespace
}  // namespace quorvex::proto
