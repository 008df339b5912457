// Byte-order codecs and report padding shared by every protocol module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "device/protocol/codecs.h"
#include "byte_dump.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;

// Taking views lets vectors, arrays and whole reports be compared without conversion. The
// comparison includes the length, so a result with the right bytes but one too few also fails.
void expectBytes(ByteView actual, ByteView expected, const std::string& behaviour) {
  EXPECT_TRUE(std::ranges::equal(actual, expected))
      << behaviour << "\n  actual:   " << hexDump(actual) << "\n  expected: " << hexDump(expected);
}

// A zero-filled report starting with `prefix`.
Report reportOf(const Bytes& prefix) {
  // The braces set the whole report to zero before the prefix is laid over it. The copy has no
  // length check, so a prefix may hold at most 64 bytes.
  Report r{};
  std::copy(prefix.begin(), prefix.end(), r.begin());
  return r;
}

std::vector<int> counting(int from, int count) {
  std::vector<int> values(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values[static_cast<std::size_t>(i)] = from + i;
  return values;
}

// Values are cut to eight bits, so a run should stay at 255 or below to keep counting. The longest
// run here is 65 values from 100, which ends at 164.
Bytes countingBytes(int from, int count) {
  Bytes bytes;
  for (int v : counting(from, count)) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

TEST(BuildReport, PadsToSixtyFourBytesKeepingLowBitsAndDroppingOverflow) {
  struct Case {
    const char* behaviour;
    std::vector<int> values;
    Bytes expectedPrefix;
  };
  // Masking keeps the lowest eight bits whatever the sign: 263 is 0x107 and leaves 7, -1 leaves
  // 255, and -256 leaves 0. The rows of 64 and 70 values lie on either side of the report's size
  // and must give the same report.
  const Case cases[] = {
      {"a short list is followed by zeros", {2, 3, 1}, {2, 3, 1}},
      {"an empty list gives an all-zero report", {}, {}},
      {"each value keeps its low eight bits", {256 + 7, -1, 511, -256, 128}, {7, 255, 255, 0, 128}},
      {"exactly 64 values fill the report", counting(1, 64), countingBytes(1, 64)},
      {"values past byte 63 are dropped", counting(1, 70), countingBytes(1, 64)},
  };
  for (const auto& c : cases) {
    expectBytes(buildReport(c.values), reportOf(c.expectedPrefix), c.behaviour);
  }
}

TEST(BuildReport, ListAndByteOverloadsPadAndTruncateTheSameWay) {
  expectBytes(buildReport({2, 3, 1}), reportOf({2, 3, 1}), "initializer list");
  const Bytes longBytes = countingBytes(100, 65);
  // The input runs from 100 to 164. The last value would be byte 64, one past the end of the
  // report, so the result stops at 163.
  expectBytes(buildReport(ByteView(longBytes)), reportOf(countingBytes(100, 64)),
              "byte list past byte 63");
  const Bytes shortBytes{0xAA, 0x55};
  expectBytes(buildReport(ByteView(shortBytes)), reportOf(shortBytes), "short byte list");
}

TEST(ByteOrder, SplitsAndJoinsSixteenBitValuesLowByteFirst) {
  struct Case {
    std::uint32_t value;
    std::uint8_t low;
    std::uint8_t high;
  };
  // 4660 is 0x1234, so its low byte is 0x34 (52) and its high byte is 0x12 (18). The rows for 255
  // and 256 catch swapped bytes at the point where the value moves from one byte to the other.
  const Case cases[] = {{4660, 52, 18}, {0, 0, 0}, {255, 255, 0}, {256, 0, 1}, {65535, 255, 255}};
  for (const auto& c : cases) {
    const std::array<std::uint8_t, 2> expected{c.low, c.high};
    expectBytes(u16le(c.value), expected, "u16le(" + std::to_string(c.value) + ")");
    EXPECT_EQ(readU16le(c.low, c.high), c.value)
        << "readU16le(" << int{c.low} << ", " << int{c.high} << ")";
  }
  // Bits above the sixteenth do not leak into the two bytes.
  expectBytes(u16le(65536 + 4660), std::array<std::uint8_t, 2>{52, 18}, "u16le(65536 + 4660)");
  EXPECT_EQ(lowByte(0x123456), 0x56);
  // The high byte is bits 8 to 15, not the topmost byte of the number: 0x123456 gives 0x34 and the
  // 0x12 is dropped.
  EXPECT_EQ(highByte(0x123456), 0x34);
}

TEST(ByteOrder, ReadsSixteenBitArraysWithALoneLastByteStandingForItself) {
  struct Case {
    const char* behaviour;
    Bytes bytes;
    std::vector<std::uint16_t> expected;
  };
  // An odd count must neither lose the last byte nor read past the end: 52, 18, 7 gives 4660 and
  // then 7, as if a zero high byte followed.
  const Case cases[] = {
      {"no bytes give no values", {}, {}},
      {"one pair", {52, 18}, {4660}},
      {"pairs are low byte first", {1, 0, 0, 1}, {1, 256}},
      {"a lone last byte after pairs", {52, 18, 7}, {4660, 7}},
      {"a single byte", {200}, {200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u16leArray(c.bytes), c.expected) << c.behaviour << ": " << hexDump(c.bytes);
  }
}

TEST(ByteOrder, SplitsAndJoinsThirtyTwoBitValuesLeastSignificantFirst) {
  struct Case {
    std::uint32_t value;
    std::array<std::uint8_t, 4> bytes;
  };
  const Case cases[] = {
      {305419896, {120, 86, 52, 18}},
      {0, {0, 0, 0, 0}},
      // A top byte of 128 or more reads as a value above 2^31, never as a negative one.
      {2147483648u, {0, 0, 0, 0x80}},
      {4294967295u, {255, 255, 255, 255}},
  };
  // Checked at compile time because a signed return type could still compare equal to an unsigned
  // value after conversion, and the cases below would not reveal it.
  static_assert(std::is_same_v<decltype(readU32le(0, 0, 0, 0)), std::uint32_t>);
  for (const auto& c : cases) {
    expectBytes(u32le(c.value), c.bytes, "u32le(" + std::to_string(c.value) + ")");
    EXPECT_EQ(readU32le(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]), c.value)
        << "readU32le of " << hexDump(c.bytes);
  }
}

TEST(ByteOrder, ReadsFieldsAtAnOffsetWithMissingBytesAsZero) {
  const Bytes reply{0x11, 0x34, 0x12, 0x78, 0x56, 0xFF};
  struct Case {
    const char* behaviour;
    std::size_t at;
    std::uint16_t u16;
    std::uint32_t u32;
  };
  // At offset 3 the bytes 0x78, 0x56 and 0xFF remain, so the 32-bit read gives 0x00FF5678. The
  // offset of -2 becomes a huge size; adding 3 to it wraps round to 1, so a bounds check written
  // as a sum would let it through.
  const Case cases[] = {
      {"inside the bytes", 1, 0x1234, 0x56781234u},
      {"the last byte alone: the missing high bytes read as 0", 5, 0x00FF, 0x000000FFu},
      {"straddling the end", 3, 0x5678, 0x00FF5678u},
      {"wholly past the end", 6, 0, 0},
      {"far past the end, without overflow", static_cast<std::size_t>(-2), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u16leAt(reply, c.at), c.u16) << c.behaviour;
    EXPECT_EQ(u32leAt(reply, c.at), c.u32) << c.behaviour;
  }
}

TEST(ByteOrder, WritesFieldsAtAnOffsetOnlyWhenTheyFitWhole) {
  struct Case {
    const char* behaviour;
    std::size_t at;
    bool wide;  // 32 bits, else 16
    Bytes expected;
  };
  const std::uint32_t value = 0xA1B2C3D4;
  // A write is all or nothing, so a field never ends up half stored. The 16-bit writes take the
  // low half of the value, 0xC3D4, as D4 then C3. In the last row the offset plus 4 wraps to 3 and
  // must still count as past the end.
  const Case cases[] = {
      {"16 bits at the start", 0, false, {0xD4, 0xC3, 0, 0, 0, 0}},
      {"16 bits in the last two bytes", 4, false, {0, 0, 0, 0, 0xD4, 0xC3}},
      {"16 bits with one byte left: nothing written", 5, false, {0, 0, 0, 0, 0, 0}},
      {"32 bits in the middle", 1, true, {0, 0xD4, 0xC3, 0xB2, 0xA1, 0}},
      {"32 bits with three bytes left: nothing written", 3, true, {0, 0, 0, 0, 0, 0}},
      {"past the end: nothing written", static_cast<std::size_t>(-1), true, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh zeroed buffer of six bytes, so a stray write shows as a non-zero
    // byte.
    Bytes out(6, 0);
    if (c.wide) {
      putU32le(out, c.at, value);
    } else {
      putU16le(out, c.at, value);
    }
    expectBytes(out, c.expected, c.behaviour);
  }
}

TEST(ByteOrder, AppendsFieldsLowByteFirst) {
  // The byte already in the list must stay in front, which shows that the append functions add to
  // the end and overwrite nothing.
  Bytes out{0x0E};
  appendU16le(out, 0x12345);  // only the low 16 bits
  appendU32le(out, 0x01020304);
  expectBytes(out, Bytes{0x0E, 0x45, 0x23, 0x04, 0x03, 0x02, 0x01}, "a 16-bit then a 32-bit field after a head byte");
}

TEST(FirstRow, TakesAtMostTheFirstTwentyOneElements) {
  const std::vector<int> keys = counting(0, 30);
  // Elements 0 to 20 remain of the thirty. A shorter list comes back whole, without padding.
  EXPECT_EQ(firstRow(keys), counting(0, 21));
  EXPECT_EQ(firstRow(counting(5, 4)), counting(5, 4));
  EXPECT_TRUE(firstRow(std::vector<int>{}).empty());
}

}  // namespace
}  // namespace quorvex::proto
