// HigherKey group (6): the request of every function, the pair reports, and reply decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_dump.h"
#include "expect_report.h"
#include "device/protocol/codecs.h"
#include "device/protocol/higher_key_protocol.h"
#include "device/sdk/operations/higher_key_operations.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::expectReport;
using quorvex::testing::hexDump;
namespace hk = higherKeyProtocol;

// Checks the HigherKey codec in both directions with no keyboard attached. Builders are compared
// byte for byte with hand-written reports, and replies made from a few leading bytes go to the
// request's match filter or to the decoder. Both directions share one layout: group 6, then 1 for
// a read or 2 for a write, row, column and function number, with that function's fields from byte
// 5 on. Decoded records are finally turned to JSON, where the function decides which fields
// appear.
Report reply(std::initializer_list<int> prefix) { return buildReport(prefix); }

TEST(HigherKeyRequests, EncodeEveryFunctionWithLittleEndianFields) {
  struct Case {
    const char* name;
    hid::OutReport report;
    // An initializer_list only points at its backing array. That array lives as long as cases
    // because the table is initialised in place; a Case returned from a helper would be left with
    // a dangling list.
    std::initializer_list<int> bytes;
  };
  // Depths are given in millimetres and sent as 16-bit thousandths, low byte first: 1.5 becomes
  // 1500, which is 0x05DC and goes out as DC 05. In the wide case 70.0 becomes 70000, or 0x11170,
  // of which 0x1170 remains. Delays and times are sent unscaled, so 300 is simply 2C 01.
  const Case cases[] = {
      {"read", hk::getHigherKeyData(2, 5), {6, 1, 2, 5, 0}},
      {"clear", hk::setHigherKeyNone(2, 5), {6, 2, 2, 5, 0}},
      {"dks",
       hk::setHigherKeyDks(2, 5, {{4, 0x1005, 6, 7}, {0x01, 0x18, 0x20, 0x80}, {1.5, 3.0}}),
       {6, 2, 2, 5, 1, 4, 0, 0x05, 0x10, 6, 0, 7, 0, 0x01, 0x18, 0x20, 0x80, 0xDC, 0x05, 0xB8, 0x0B}},
      {"mpt",
       hk::setHigherKeyMpt(1, 3, {{4, 5, 6}, {0.5, 1.0, 1.5}}),
       {6, 2, 1, 3, 2, 4, 0, 5, 0, 6, 0, 0xF4, 0x01, 0xE8, 0x03, 0xDC, 0x05}},
      {"mt", hk::setHigherKeyMt(0, 1, {{4, 225}, 300}), {6, 2, 0, 1, 3, 4, 0, 225, 0, 0x2C, 0x01}},
      {"tgl", hk::setHigherKeyTgl(3, 4, {44, 200}), {6, 2, 3, 4, 4, 44, 0, 0xC8, 0x00}},
      {"end", hk::setHigherKeyEnd(4, 7, {{4, 5}, 1000}), {6, 2, 4, 7, 5, 4, 0, 5, 0, 0xE8, 0x03}},
      // Only the low 16 bits of a keycode or a scaled depth reach the report.
      {"wide values", hk::setHigherKeyMpt(0, 0, {{0x12345, 0, 0}, {70.0, 0, 0}}),
       {6, 2, 0, 0, 2, 0x45, 0x23, 0, 0, 0, 0, 0x70, 0x11}},
      // A depth is scaled exactly: 0.1 mm is 100, not 99.
      {"exact depth", hk::setHigherKeyDks(0, 0, {{}, {}, {0.1, 3.3}}),
       {6, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0xE4, 0x0C}},
  };
  for (const auto& c : cases) expectReport(c.report, c.bytes, c.name);
}

TEST(HigherKeyRequests, AcceptRepliesOfTheGroupForTheSameKey) {
  const hid::OutReport request = hk::setHigherKeyNone(2, 5);
  EXPECT_TRUE(request.match.accepts(reply({6, 2, 2, 5, 0})));
  // Byte 1 (read or write) and byte 4 (function) both differ from the request here, yet the reply
  // is accepted: group, row and column decide.
  EXPECT_TRUE(request.match.accepts(reply({6, 1, 2, 5, 3})));
  EXPECT_FALSE(request.match.accepts(reply({6, 1, 9, 9, 3}))) << "another key's binding";
  EXPECT_FALSE(request.match.accepts(reply({6, 2, 2, 6, 0}))) << "another column";
  EXPECT_FALSE(request.match.accepts(reply({7, 2, 2, 5, 0})));
  const hid::OutReport read = hk::getHigherKeyData(3, 4);
  EXPECT_TRUE(read.match.accepts(reply({6, 1, 3, 4, 1})));
  // The same two numbers in swapped places name a different key, so row and column must be
  // compared by position.
  EXPECT_FALSE(read.match.accepts(reply({6, 1, 4, 3, 1})));
}

// One PairWrite yields two reports, index 0 addressed to the first key and index 1 to the second.
// In the second report the partner's position and the two keycodes change places, while the delay
// stays the same.
TEST(HigherKeyPairs, WriteEachKeyFromItsOwnPointOfView) {
  const PairWrite pair{2, 5, 3, 6, {0x0104, 0x0205}, 40, static_cast<int>(SocdMode::PriorityA)};
  const auto socd = hk::setHigherKeySocd(pair);
  expectReport(socd[0], {6, 2, 2, 5, 6, 3, 6, 0x04, 0x01, 0x05, 0x02, 40, 0, 1}, "socd key A");
  // The mode is mirrored as well: the priority that reads as 1 in the first key's report has to
  // read as 2 here, or both keys would claim it.
  expectReport(socd[1], {6, 2, 3, 6, 6, 2, 5, 0x05, 0x02, 0x04, 0x01, 40, 0, 2}, "socd key B");
  // RS ends at the delay: byte 13 stays 0 whatever the SOCD mode says.
  const auto rs = hk::setHigherKeyRs(pair);
  expectReport(rs[0], {6, 2, 2, 5, 7, 3, 6, 0x04, 0x01, 0x05, 0x02, 40, 0}, "rs key A");
  expectReport(rs[1], {6, 2, 3, 6, 7, 2, 5, 0x05, 0x02, 0x04, 0x01, 40, 0}, "rs key B");
}

TEST(HigherKeyPairs, ResolutionBytesAreRelativeToTheAddressedKey) {
  struct Case {
    int socdMode;
    int a, b;
  };
  // Modes 1 and 2 swap for the second key, so mode 2 gives bytes 2 and 1. Modes 0 and 3 look the
  // same from both sides, and values outside 0 to 3, such as 4 and -1, are sent as 0.
  const Case cases[] = {{0, 0, 0}, {1, 1, 2}, {2, 2, 1}, {3, 3, 3}, {4, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    const PairWrite pair{0, 1, 0, 2, {4, 7}, 0, c.socdMode};
    const auto reports = hk::setHigherKeySocd(pair);
    EXPECT_EQ(reports[0].bytes[13], c.a) << "socdMode " << c.socdMode << " " << hexDump(reports[0].bytes);
    EXPECT_EQ(reports[1].bytes[13], c.b) << "socdMode " << c.socdMode << " " << hexDump(reports[1].bytes);
  }
}

// The mask is 0x18, bits 0x08 and 0x10 together. 0xE7 has the other six bits set and still fails,
// so a plain non-zero test of the mask would not do.
TEST(HigherKeyTrigger, HeldThroughBottomOnlyWithBothBits) {
  EXPECT_TRUE(hk::heldThroughBottom(0x18));
  EXPECT_TRUE(hk::heldThroughBottom(0xFF));
  EXPECT_FALSE(hk::heldThroughBottom(0x08));
  EXPECT_FALSE(hk::heldThroughBottom(0x10));
  EXPECT_FALSE(hk::heldThroughBottom(0xE7));
}

TEST(HigherKeyReplies, DecodeByByteFour) {
  struct Case {
    const char* name;
    Report bytes;
    HigherKeyRecord expected;
  };
  // DKS depths come back in millimetres, but MPT depths stay in thousandths: F4 01 decodes to 500,
  // although the MPT builder takes 0.5 for the same bytes. Bytes behind a NONE binding are
  // ignored, and an RS record keeps mode 0 even when byte 13 holds 3.
  const Case cases[] = {
      {"none", reply({6, 1, 2, 5, 0, 9, 9}), {2, 5, HigherKeyType::NONE, std::monostate{}}},
      {"dks millimetres",
       reply({6, 1, 2, 5, 1, 4, 0, 5, 0x10, 6, 0, 7, 0, 0x01, 0x18, 0x20, 0x80, 0xDC, 0x05, 0xB8, 0x0B}),
       {2, 5, HigherKeyType::DKS, DksData{{4, 0x1005, 6, 7}, {0x01, 0x18, 0x20, 0x80}, {1.5, 3.0}}}},
      {"mpt raw thousandths", reply({6, 1, 1, 3, 2, 4, 0, 5, 0, 6, 0, 0xF4, 0x01, 0xE8, 0x03, 0xDC, 0x05}),
       {1, 3, HigherKeyType::MPT, MptData{{4, 5, 6}, {500, 1000, 1500}}}},
      {"mt", reply({6, 1, 0, 1, 3, 4, 0, 225, 0, 0x2C, 0x01}), {0, 1, HigherKeyType::MT, MtData{{4, 225}, 300}}},
      {"tgl", reply({6, 1, 3, 4, 4, 44, 0, 0xC8, 0}), {3, 4, HigherKeyType::TGL, TglData{44, 200}}},
      {"end", reply({6, 1, 4, 7, 5, 4, 0, 5, 0, 0xE8, 0x03}), {4, 7, HigherKeyType::END, EndData{{4, 5}, 1000}}},
      {"socd partner view", reply({6, 1, 3, 6, 6, 2, 5, 0x05, 0x02, 0x04, 0x01, 40, 0, 2}),
       {3, 6, HigherKeyType::SOCD, PairData{2, 5, {0x0205, 0x0104}, 40, 2}}},
      {"rs ignores byte 13", reply({6, 1, 2, 5, 7, 3, 6, 4, 0, 5, 0, 0x10, 0x27, 3}),
       {2, 5, HigherKeyType::RS, PairData{3, 6, {4, 5}, 10000, 0}}},
  };
  for (const auto& c : cases) {
    const auto record = hk::higherKeyUnpackData(c.bytes);
    // This has to be an ASSERT, because the next lines dereference the record.
    ASSERT_TRUE(record) << c.name << " " << hexDump(c.bytes);
    EXPECT_EQ(*record, c.expected) << c.name << " " << hexDump(c.bytes) << "\n  decoded: " << toJson(*record)
                                   << "\n  expected: " << toJson(c.expected);
  }
}

TEST(HigherKeyReplies, UnknownFunctionYieldsNoRecord) {
  // 8 is the first number after RS (7), and 255 is the largest a byte can hold.
  for (int mode : {8, 9, 255}) {
    const Report bytes = reply({6, 1, 2, 5, mode, 4, 0});
    EXPECT_FALSE(hk::higherKeyUnpackData(bytes)) << hexDump(bytes);
    EXPECT_TRUE(toJson(hk::higherKeyUnpackData(bytes)).is_null());
  }
  // A short reply reads as zero-filled: a NONE binding.
  const Bytes shortReply{6, 1, 2, 5};
  EXPECT_EQ(hk::higherKeyUnpackData(shortReply), (HigherKeyRecord{2, 5, HigherKeyType::NONE, std::monostate{}}));
}

TEST(HigherKeyReplies, JsonNamesTheFieldsOfEachFunction) {
  const auto none = toJson(HigherKeyRecord{2, 5, HigherKeyType::NONE, std::monostate{}});
  // Comparing the whole object also proves that a NONE binding has no data member.
  EXPECT_EQ(none, (nlohmann::json{{"row", 2}, {"col", 5}, {"mode", 0}}));
  const auto tgl = toJson(HigherKeyRecord{3, 4, HigherKeyType::TGL, TglData{44, 200}});
  EXPECT_EQ(tgl["data"], (nlohmann::json{{"kcs", 44}, {"time", 200}}));
  const auto dks = toJson(HigherKeyRecord{0, 0, HigherKeyType::DKS, DksData{{1, 2, 3, 4}, {1, 2, 4, 24}, {1.5, 3}}});
  EXPECT_EQ(dks["data"]["dbs"], nlohmann::json({1.5, 3.0}));
  EXPECT_EQ(dks["data"]["trps"], nlohmann::json({1, 2, 4, 24}));
  const auto socd = toJson(HigherKeyRecord{3, 6, HigherKeyType::SOCD, PairData{2, 5, {5, 4}, 40, 2}});
  EXPECT_EQ(socd["data"], (nlohmann::json{{"row2", 2}, {"col2", 5}, {"kcs", {5, 4}}, {"delay", 40}, {"socdMode", 2}}));
  const auto rs = toJson(HigherKeyRecord{3, 6, HigherKeyType::RS, PairData{2, 5, {5, 4}, 40, 0}});
  // PairData carries a mode for both pair functions, so the JSON must drop it according to the
  // record's type, not its value.
  EXPECT_FALSE(rs["data"].contains("socdMode")) << rs;
  EXPECT_EQ(rs["mode"], 7);
}

}  // namespace
}  // namespace quorvex::proto
