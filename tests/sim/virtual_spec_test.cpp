/*
 * Drives parseVirtualSpec, which turns a text such as tri-mode:latency=25 into a VirtualSpec,
 * through one table of texts it must accept and one of texts it must reject. An accepted text is
 * compared field by field with a spec built from defaults plus the faults its case sets. A
 * rejected one must throw std::invalid_argument with a message that holds both the expected
 * fragment and the quoted input. Helpers generate the same counting bytes as a byte list and as
 * hex, for the cases around the 64-byte limit.
 */
#include "sim/virtual_spec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvex::sim {
namespace {

using ::testing::HasSubstr;

struct GoodCase {
  // A plain pointer, so the text behind it must last until the case has run; literals and the
  // namespace-scope kSend64 do.
  const char* text;
  VirtualSpec expected;
};

class ParseVirtualSpecGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ParseVirtualSpecGood, ReadsModelAndEveryOption) {
  const GoodCase& c = GetParam();
  const VirtualSpec spec = parseVirtualSpec(c.text);
  const FaultOptions& want = c.expected.faults;
  EXPECT_EQ(spec.model, c.expected.model);
  EXPECT_EQ(spec.faults.latencyMs, want.latencyMs);
  EXPECT_EQ(spec.faults.silent, want.silent);
  EXPECT_EQ(spec.faults.dropReplies, want.dropReplies);
  EXPECT_EQ(spec.faults.unplugAfterMs, want.unplugAfterMs);
  EXPECT_EQ(spec.faults.replugAfterMs, want.replugAfterMs);
  EXPECT_EQ(spec.faults.unsolicited, want.unsolicited);
}

proto::Bytes sixtyFourBytes() {
  proto::Bytes b;
  for (int i = 0; i < 64; ++i) b.push_back(static_cast<std::uint8_t>(i));
  return b;
}

// Writes count bytes, not a fixed 64: the table of bad texts asks for 65. The values run up to 256
// bytes, after which they start again at 00.
std::string sixtyFourHex(int count) {
  std::string hex;
  static const char* digits = "0123456789abcdef";
  for (int i = 0; i < count; ++i) {
    hex += digits[(i >> 4) & 0xF];
    hex += digits[i & 0xF];
  }
  return hex;
}

// 64 bytes is the accepted maximum. Defined above the table that takes its c_str().
const std::string kSend64 = "voice-haptic:send=" + sixtyFourHex(64) + "@1";

// A spec of `model` with the faults that `set` gives.
template <class F>
VirtualSpec spec(const char* model, F set) {
  // Faults begin at their defaults, so what set leaves alone is checked as unchanged.
  VirtualSpec s{model, {}};
  set(s.faults);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseVirtualSpecGood,
    ::testing::Values(
        GoodCase{"magnetic-wired", {"magnetic-wired", {}}},
        GoodCase{"tri-mode:latency=25", spec("tri-mode", [](auto& f) { f.latencyMs = 25; })},
        GoodCase{"screen:silent=1,drop=3", spec("screen", [](auto& f) {
                   f.silent = true;
                   f.dropReplies = 3;
                 })},
        GoodCase{"bootloader:silent=0,latency=0", {"bootloader", {}}},
        GoodCase{"legacy:unplug=100,replug=0", spec("legacy", [](auto& f) {
                   f.unplugAfterMs = 100;
                   f.replugAfterMs = 0;
                 })},
        GoodCase{"gamepad:latency=5,latency=7", spec("gamepad", [](auto& f) { f.latencyMs = 7; })},
        GoodCase{"gamepad:send=020301@500,send=05-01-03-FF@0", spec("gamepad", [](auto& f) {
                   // Both send options are kept, in text order and not by time, and bytes may be
                   // joined or parted by '-'. A latency given twice keeps the last value, 7.
                   f.unsolicited = {{500, {0x02, 0x03, 0x01}}, {0, {0x05, 0x01, 0x03, 0xFF}}};
                 })},
        GoodCase{kSend64.c_str(), spec("voice-haptic", [](auto& f) { f.unsolicited = {{1, sixtyFourBytes()}}; })}));

struct BadCase {
  // A std::string, since one text is put together at run time with sixtyFourHex(65).
  std::string text;
  std::string message;  // part of the expected message
};

class ParseVirtualSpecBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseVirtualSpecBad, ThrowsNamingTheBadPiece) {
  const BadCase& c = GetParam();
  try {
    parseVirtualSpec(c.text);
    FAIL() << "accepted \"" << c.text << "\"";
  } catch (const std::invalid_argument& e) {
    EXPECT_THAT(e.what(), HasSubstr(c.message));
    // With the empty text this still requires the two quotes in the message.
    EXPECT_THAT(e.what(), HasSubstr("\"" + c.text + "\""));
  }
}

// The fragments are matched as substrings, so some leave out the end of the message. The known
// options are spelled out in full, so adding an option to the parser means changing that case.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseVirtualSpecBad,
    ::testing::Values(
        BadCase{"", "model name missing"},
        BadCase{":latency=5", "model name missing"},
        BadCase{"keyboard9",
                "unknown model 'keyboard9' (known models: magnetic-wired, tri-mode, screen, voice-haptic, "
                "gamepad, legacy, bootloader)"},
        BadCase{"tri-mode:", "no options after ':'"},
        BadCase{"tri-mode:latency", "option 'latency' needs a value (name=value)"},
        BadCase{"tri-mode:latency=", "latency: '' is not a whole number from 0 to 3600000"},
        BadCase{"tri-mode:latency=abc", "latency: 'abc' is not a whole number"},
        BadCase{"tri-mode:latency=-5", "latency: '-5' is not a whole number"},
        BadCase{"tri-mode:latency=3600001", "latency: '3600001' is not a whole number from 0 to 3600000"},
        BadCase{"tri-mode:unplug=5ms", "unplug: '5ms' is not a whole number"},
        BadCase{"tri-mode:replug=x", "replug: 'x' is not a whole number"},
        BadCase{"tri-mode:drop=1.5", "drop: '1.5' is not a whole number"},
        BadCase{"tri-mode:silent=yes", "silent: expected 0 or 1, got 'yes'"},
        BadCase{"tri-mode:latency=5,,drop=1", "empty option"},
        BadCase{"tri-mode:drop=1,", "empty option"},
        BadCase{"tri-mode:colour=red", "unknown option 'colour' (known options: latency, silent, drop, "
                                       "unplug, replug, send)"},
        BadCase{"tri-mode:send=0203", "send: expected HEXBYTES@MS, got '0203'"},
        BadCase{"tri-mode:send=0203@soon", "send: 'soon' is not a whole number"},
        BadCase{"tri-mode:send=02g3@5", "send: bad report bytes '02g3': not a hex digit"},
        BadCase{"tri-mode:send=023@5", "send: bad report bytes '023': each byte needs two hex digits"},
        BadCase{"tri-mode:send=02-0301@5", "bad report bytes '02-0301': bytes must be separated by single '-'"},
        BadCase{"tri-mode:send=02-@5", "bytes must be separated by single '-'"},
        BadCase{"tri-mode:send=@5", "send: bad report bytes '': no bytes"},
        BadCase{"tri-mode:send=" + sixtyFourHex(65) + "@5", "more than 64 bytes"}));

}  // namespace
}  // namespace quorvex::sim
