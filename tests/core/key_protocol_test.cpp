// LayoutAndKey group (3): request bytes of every builder and the records of every decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "device/protocol/key_protocol.h"
#include "device/sdk/operations/key_operations.h"
#include "byte_dump.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;

// The report starts value-initialised, so the bytes after the listed ones are zero and a
// comparison with it also checks that a builder left its tail empty. Nothing bounds the index, so
// the list must not be longer than a report.
Report expectedReport(std::initializer_list<int> bytes) {
  Report r{};
  std::size_t i = 0;
  for (int b : bytes) r[i++] = static_cast<std::uint8_t>(b);
  return r;
}

// A 64-byte reply: `head` from byte 0, then 16-bit words little-endian from `wordsAt`.
Bytes reply(std::initializer_list<int> head, std::size_t wordsAt = 0, const std::vector<std::uint16_t>& words = {}) {
  // The buffer is zeroed first, so a byte that neither `head` nor `words` sets reads as 0. Words
  // are written after the head and overwrite it where the two overlap.
  Bytes r(kReportSize, 0);
  std::size_t i = 0;
  for (int b : head) r[i++] = static_cast<std::uint8_t>(b);
  // A word is written when both its bytes fit, so a list that is too long is cut instead of
  // running past the buffer. Thirty words from byte 4 fit exactly: the last one takes bytes 4 + 58
  // = 62 and 63.
  for (std::size_t w = 0; w < words.size() && wordsAt + 2 * w + 1 < r.size(); ++w) {
    r[wordsAt + 2 * w] = static_cast<std::uint8_t>(words[w] & 0xFF);
    r[wordsAt + 2 * w + 1] = static_cast<std::uint8_t>(words[w] >> 8);
  }
  return r;
}

// Gives `n` consecutive values starting at `from`, so a word read from the wrong place shows up as
// a wrong number: counting(3, 7) is 7, 8, 9. The cast wraps values above 0xFFFF back to 0.
std::vector<std::uint16_t> counting(std::size_t n, std::uint16_t from) {
  std::vector<std::uint16_t> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(static_cast<std::uint16_t>(from + i));
  return v;
}

// Compares whole 64-byte reports, so a field in the wrong place fails a case, and so does a stray
// byte after the last field.
TEST(KeyRequests, BuildersWriteTheirFieldsThenZeros) {
  // The third code needs 17 bits. Its low 16 bits are 0x0029, so the row write carries it as 0x29
  // 0x00 and the top bit is lost without an error.
  const std::vector<std::uint32_t> threeCodes = {0x0004, 0x1152, 0x10029};
  struct Case {
    const char* behaviour;
    hid::OutReport request;
    Report expected;
  };
  // Each expected list starts with group 3 and the sub-command. Single-byte fields wrap modulo
  // 256: row 257 goes out as 1 and column 300 as 44. The default-layout request packs two values
  // in byte 2, the system in the high four bits and the layer in the low four, so system 1 with
  // layer 2 becomes 0x12.
  const Case cases[] = {
      {"style: row in byte 2", keyProtocol::getKeyLayoutStylePack(4), expectedReport({3, 5, 4})},
      {"row read: layer, row", keyProtocol::getKeyLayoutPack(2, 3), expectedReport({3, 1, 2, 3})},
      {"row write: keycodes low byte first, a code above 0xFFFF cut to 16 bits",
       keyProtocol::setKeyLayoutPack(1, 2, threeCodes),
       expectedReport({3, 2, 1, 2, 0x04, 0x00, 0x52, 0x11, 0x29, 0x00})},
      {"key read: layer, row, col", keyProtocol::getKeyCodePack(1, 2, 3), expectedReport({3, 3, 1, 2, 3})},
      {"key write: keycode 0x1152 as 0x52 0x11", keyProtocol::setKeyCodePack(0, 4, 5, 0x1152),
       expectedReport({3, 4, 0, 4, 5, 0x52, 0x11})},
      {"key write: keycode above 0xFFFF keeps its low 16 bits", keyProtocol::setKeyCodePack(3, 5, 20, 0x12345),
       expectedReport({3, 4, 3, 5, 20, 0x45, 0x23})},
      {"values are single bytes, not range-checked", keyProtocol::getKeyCodePack(4, 257, 300),
       expectedReport({3, 3, 4, 1, 44})},
      {"defaults: Mac, layer 2, row 4", keyProtocol::getDefaultKeyLayoutPack(1, 2, 4), expectedReport({3, 6, 0x12, 4})},
      {"defaults: Windows, layer 3", keyProtocol::getDefaultKeyLayoutPack(0, 3, 0), expectedReport({3, 6, 0x03, 0})},
      {"defaults: Mac, layer 0", keyProtocol::getDefaultKeyLayoutPack(1, 0, 5), expectedReport({3, 6, 0x10, 5})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.request.bytes, c.expected) << c.behaviour << "\n  actual:   " << hexDump(c.request.bytes)
                                           << "\n  expected: " << hexDump(c.expected);
  }
}

// Four header bytes leave 60 of the 64, which is room for 30 two-byte keycodes. The list here has
// 31, and the builder has to drop the last one, 0x011F, without failing or writing past the
// report.
TEST(KeyRequests, RowWriteHoldsAtMostThirtyKeycodes) {
  std::vector<std::uint32_t> codes;
  for (std::uint32_t i = 1; i <= 31; ++i) codes.push_back(0x0100 + i);
  const Report r = keyProtocol::setKeyLayoutPack(0, 1, codes).bytes;
  EXPECT_EQ(r[4], 0x01) << hexDump(r);
  EXPECT_EQ(r[5], 0x01) << hexDump(r);
  // The 30th code is 0x0100 + 30 = 0x011E and starts at byte 4 + 2 * 29 = 62, low byte first. With
  // the high byte 0x01 in byte 63 the report is full.
  EXPECT_EQ(r[62], 0x1E) << "the 30th code fills bytes 62-63\n" << hexDump(r);
  EXPECT_EQ(r[63], 0x01) << hexDump(r);

  // An empty list is accepted: layer and row are still written, and the 60 keycode bytes stay
  // zero.
  const Report empty = keyProtocol::setKeyLayoutPack(2, 3, {}).bytes;
  EXPECT_EQ(empty, expectedReport({3, 2, 2, 3})) << hexDump(empty);
}

// A request carries the rule that picks its reply out of the incoming reports. The rule has to
// check both byte 0 and byte 1, because otherwise the answer to another request could be taken for
// this one's.
TEST(KeyRequests, AcceptOnlyRepliesEchoingGroupAndSubCommand) {
  const std::pair<const char*, hid::OutReport> requests[] = {
      {"getKeyLayoutStyle", keyProtocol::getKeyLayoutStylePack(0)},
      {"getKeyLayout", keyProtocol::getKeyLayoutPack(0, 0)},
      {"setKeyLayout", keyProtocol::setKeyLayoutPack(0, 0, {})},
      {"getKeyCode", keyProtocol::getKeyCodePack(0, 0, 0)},
      {"setKeyCode", keyProtocol::setKeyCodePack(0, 0, 0, 4)},
      {"getDefaultKeyLayout", keyProtocol::getDefaultKeyLayoutPack(0, 0, 0)},
  };
  for (const auto& [name, request] : requests) {
    // The sub-command comes from the built request itself, so the matcher is checked against the
    // bytes that are really sent.
    const std::uint8_t command = request.bytes[1];
    const Bytes echo{3, command, 0, 0};
    // Picks a different sub-command that is also in use: 1 to 5 become the next one up and 6
    // becomes 1, so the result is never equal to `command`.
    const Bytes otherCommand{3, static_cast<std::uint8_t>(command % 6 + 1), 0, 0};
    const Bytes otherGroup{4, command, 0, 0};
    EXPECT_TRUE(request.match.accepts(echo)) << name << " refused " << hexDump(echo);
    EXPECT_FALSE(request.match.accepts(otherCommand)) << name << " accepted " << hexDump(otherCommand);
    EXPECT_FALSE(request.match.accepts(otherGroup)) << name << " accepted " << hexDump(otherGroup);
  }
}

// The word holds the vertical position in bits 11-15, the horizontal one in bits 4-10 and the size
// code in bits 0-3, with positions counted in quarter keys. 0x1234 splits into 2, 35 and 4, which
// gives row 2 / 4 = 0.5, column 35 / 4 = 8.75 and size 4. With all bits set the positions are 31 /
// 4 = 7.75 and 127 / 4 = 31.75.
TEST(KeyStyleWord, DecodesPositionsInQuarterKeysAndTheSizeCode) {
  struct Case {
    const char* behaviour;
    std::uint16_t word;
    KeyStyle expected;
  };
  const Case cases[] = {
      {"0x0000: position (0, 0), no key, type key", 0x0000, {0, 0, 0, "key"}},
      {"0x1234: vertical 2, horizontal 35, size 4", 0x1234, {0.5, 8.75, 4, "key"}},
      {"all bits: the largest positions, a screen", 0xFFFF, {7.75, 31.75, 15, "screen"}},
      {"size 11 (ISO Enter) is a key", (9 << 11) | (54 << 4) | 11, {2.25, 13.5, 11, "key"}},
      {"size 12 is a knob", (0 << 11) | (60 << 4) | 12, {0, 15, 12, "knob"}},
      {"size 13 is a screen", 13, {0, 0, 13, "screen"}},
      {"size 14 is a screen", 14, {0, 0, 14, "screen"}},
      {"size 15 is a screen", (4 << 11) | (65 << 4) | 15, {1, 16.25, 15, "screen"}},
      {"size 1 is a key", (21 << 11) | 1, {5.25, 0, 1, "key"}},
      {"size 10 is a key", 10, {0, 0, 10, "key"}},
  };
  for (const auto& c : cases) {
    const KeyStyle s = keyProtocol::decodeKeyStyle(c.word);
    // Exact comparison of the positions works because quarters have an exact binary floating-point
    // form.
    EXPECT_EQ(s, c.expected) << c.behaviour << ": got row " << s.row << " col " << s.col << " ratio " << s.ratio
                             << " type " << s.type;
  }
  // Walks through all sixteen values a four-bit size code can take, so both borders are covered:
  // 11 to 12, where keys end, and 12 to 13, where screens begin.
  for (int ratio = 0; ratio <= 15; ++ratio) {
    const std::string expected = ratio == 12 ? "knob" : ratio >= 13 ? "screen" : "key";
    EXPECT_EQ(keyProtocol::keyStyleType(ratio), expected) << "size code " << ratio;
  }
}

// Byte 2 is set to 0xEE to show that it does not reach the records. The 21 words start at the odd
// offset 3, so the last one lies in bytes 43-44.
TEST(KeyLayoutStyleReply, YieldsTwentyOneRecordsFromByteThree) {
  std::vector<std::uint16_t> words = counting(21, 0);
  words[0] = 0x1234;
  words[20] = 0x000C;
  Bytes r = reply({3, 5, 0xEE}, 3, words);
  for (std::size_t i = 45; i < r.size(); ++i) r[i] = 0xFF;  // bytes 45-63 are not read
  const KeyLayoutStyle style = keyProtocol::keyLayoutStyleResult(r);
  ASSERT_EQ(style.keyLayoutStyle.size(), 21u) << hexDump(r);
  EXPECT_EQ(style.keyLayoutStyle[0], (KeyStyle{0.5, 8.75, 4, "key"})) << hexDump(r);
  // Word 5 still has its counting value 5. Comparing it with the single-word decoder checks the
  // two-byte step between records in the middle of the list.
  EXPECT_EQ(style.keyLayoutStyle[5], keyProtocol::decodeKeyStyle(5)) << hexDump(r);
  EXPECT_EQ(style.keyLayoutStyle[20], (KeyStyle{0, 0, 12, "knob"})) << hexDump(r);
}

// Five bytes hold one complete word, 0x1234, whose size code is 4. The decoder must not read past
// the end: the other 20 words count as 0, and the list still has its full 21 records.
TEST(KeyLayoutStyleReply, ShortReplyReadsAsZeroWords) {
  const Bytes r = {3, 5, 0, 0x34, 0x12};
  const KeyLayoutStyle style = keyProtocol::keyLayoutStyleResult(r);
  ASSERT_EQ(style.keyLayoutStyle.size(), 21u);
  EXPECT_EQ(style.keyLayoutStyle[0].ratio, 4);
  EXPECT_EQ(style.keyLayoutStyle[1], (KeyStyle{0, 0, 0, "key"}));
}

// The reply is filled to the last byte with 30 distinct keycodes, so keeping too many would show.
// The 21 that are kept end at byte 45, and the nine after them are dropped.
TEST(KeyLayoutReply, KeepsTwentyOneOfTheThirtyKeycodes) {
  const Bytes r = reply({3, 1, 2, 4}, 4, counting(30, 0x1000));
  const KeyLayoutRow row = keyProtocol::keyLayoutResult(r);
  EXPECT_EQ(row.layer, 2);
  EXPECT_EQ(row.row, 4);
  EXPECT_EQ(row.keyboardLayout, counting(21, 0x1000)) << hexDump(r);
}

TEST(KeyCodeReply, ReadsLayerRowColAndKeycodeLowByteFirst) {
  const Bytes r = reply({3, 4, 1, 2, 13, 0x52, 0x11});
  EXPECT_EQ(keyProtocol::keyCodeResult(r), (KeyCodeEntry{1, 2, 13, 0x1152})) << hexDump(r);
}

// Reverses the packing of the request: 0x12 splits into system 1 and fn 2, and 0x03 into system 0
// and fn 3. Byte 3 holds the row and the keycodes start at byte 4, as in the ordinary layout
// reply.
TEST(DefaultKeyLayoutReply, SplitsThePackedByteAndKeepsTwentyOneKeycodes) {
  struct Case {
    int packed;
    int system;
    int fn;
  };
  for (const Case c : {Case{0x12, 1, 2}, Case{0x03, 0, 3}, Case{0x10, 1, 0}, Case{0x00, 0, 0}}) {
    const Bytes r = reply({3, 6, c.packed, 5}, 4, counting(30, 7));
    const DefaultKeyLayoutRow row = keyProtocol::getDefaultKeyLayoutResult(r);
    EXPECT_EQ(row.system, c.system) << hexDump(r);
    EXPECT_EQ(row.fn, c.fn) << hexDump(r);
    EXPECT_EQ(row.row, 5);
    EXPECT_EQ(row.keyCodes, counting(21, 7)) << hexDump(r);
  }
}

// Expected values are parsed from text and compared as JSON, so the order of the fields does not
// matter but their names and number types do.
TEST(KeyRecordsAsJson, CarryThePartsFieldNames) {
  EXPECT_EQ(toJson(KeyStyle{0.5, 8.75, 4, "key"}),
            nlohmann::json::parse(R"({"row":0.5,"col":8.75,"ratio":4,"type":"key"})"));
  const KeyLayoutStyle style = keyProtocol::keyLayoutStyleResult(reply({3, 5, 0}));
  const nlohmann::json styleJson = toJson(style);
  ASSERT_EQ(styleJson["keyLayoutStyle"].size(), 21u);
  EXPECT_EQ(styleJson["keyLayoutStyle"][0]["type"], "key");
  EXPECT_EQ(toJson(KeyCodeEntry{1, 2, 3, 4}), nlohmann::json::parse(R"({"layer":1,"row":2,"col":3,"keycode":4})"));
  const nlohmann::json row = toJson(KeyLayoutRow{1, 2, {4, 5}});
  EXPECT_EQ(row, nlohmann::json::parse(R"({"layer":1,"row":2,"keyboardLayout":[4,5]})"));
  const nlohmann::json defaults = toJson(DefaultKeyLayoutRow{1, 3, 2, {41}});
  EXPECT_EQ(defaults, nlohmann::json::parse(R"({"system":1,"fn":3,"row":2,"keyCodes":[41]})"));
}

}  // namespace
}  // namespace quorvex::proto
