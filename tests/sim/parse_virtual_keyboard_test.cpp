/*
 * Checks the text form of a virtual keyboard, a model name with an optional ':' and
 * comma-separated name=value options, against parseVirtualKeyboard. Two parameterised suites carry
 * the work: one table pairs accepted texts with the config they must give, the other pairs
 * rejected texts with part of the exception message. The helpers build expected configs and long
 * hex strings, so that both sides of the 64-byte limit on a report can be tested.
 */
#include "sim/virtual_keyboard_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvex::sim {
namespace {

using ::testing::HasSubstr;

struct GoodCase {
  // Not owned, so it must point at a literal or at a string that lives for the whole run, as
  // kSend64 does.
  const char* text;
  VirtualKeyboardConfig expected;
};

// GoogleTest finds this through the parameter's namespace; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const GoodCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseVirtualKeyboardGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(ParseVirtualKeyboardGood, ReadsModelAndEveryOption) {
  const GoodCase& c = GetParam();
  const VirtualKeyboardConfig parsed = parseVirtualKeyboard(c.text);
  const FaultOptions& want = c.expected.faults;
  EXPECT_EQ(parsed.model, c.expected.model);
  EXPECT_EQ(parsed.faults.latencyMs, want.latencyMs);
  EXPECT_EQ(parsed.faults.silent, want.silent);
  EXPECT_EQ(parsed.faults.dropReplies, want.dropReplies);
  EXPECT_EQ(parsed.faults.unplugAfterMs, want.unplugAfterMs);
  EXPECT_EQ(parsed.faults.replugAfterMs, want.replugAfterMs);
  EXPECT_EQ(parsed.faults.restartMs, want.restartMs);
  EXPECT_EQ(parsed.faults.unsolicited, want.unsolicited);
}

proto::Bytes sixtyFourBytes() {
  proto::Bytes b;
  for (int i = 0; i < 64; ++i) b.push_back(static_cast<std::uint8_t>(i));
  return b;
}

// The bytes 0, 1, 2 ... (`count` of them) as hex digits.
std::string countingHex(int count) {
  std::string hex;
  static const char* digits = "0123456789abcdef";
  for (int i = 0; i < count; ++i) {
    hex += digits[(i >> 4) & 0xF];
    hex += digits[i & 0xF];
  }
  return hex;
}

// The longest report the parser takes; the table of bad texts has one with 65 bytes.
const std::string kSend64 = "voice-haptic:send=" + countingHex(64) + "@1";

// A keyboard of `model` with the faults that `set` gives.
template <class F>
VirtualKeyboardConfig keyboard(const char* model, F set) {
  // Starts from the default faults, so a case also checks that options absent from its text keep
  // their defaults.
  VirtualKeyboardConfig s{model, {}};
  set(s.faults);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseVirtualKeyboardGood,
    ::testing::Values(
        GoodCase{"magnetic-wired", {"magnetic-wired", {}}},
        GoodCase{"tri-mode:latency=25", keyboard("tri-mode", [](auto& f) { f.latencyMs = 25; })},
        GoodCase{"screen:silent=1,drop=3", keyboard("screen", [](auto& f) {
                   f.silent = true;
                   f.dropReplies = 3;
                 })},
        GoodCase{"bootloader:silent=0,latency=0", {"bootloader", {}}},
        GoodCase{"legacy:unplug=100,replug=0", keyboard("legacy", [](auto& f) {
                   f.unplugAfterMs = 100;
                   f.replugAfterMs = 0;
                 })},
        GoodCase{"bootloader:restart=40", keyboard("bootloader", [](auto& f) { f.restartMs = 40; })},
        GoodCase{"gamepad:latency=5,latency=7", keyboard("gamepad", [](auto& f) { f.latencyMs = 7; })},
        GoodCase{"gamepad:send=020301@500,send=05-01-03-FF@0", keyboard("gamepad", [](auto& f) {
                   // Repeated send options add up in text order, 500 before 0, and are not sorted
                   // by time. A repeated latency, in the case above, is overwritten instead: 5
                   // then 7 gives 7.
                   f.unsolicited = {{500, {0x02, 0x03, 0x01}}, {0, {0x05, 0x01, 0x03, 0xFF}}};
                 })},
        GoodCase{kSend64.c_str(), keyboard("voice-haptic", [](auto& f) { f.unsolicited = {{1, sixtyFourBytes()}}; })}));

struct BadCase {
  // Owned, because the 65-byte case builds its text from temporaries.
  std::string text;
  std::string message;  // part of the expected message
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseVirtualKeyboardBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseVirtualKeyboardBad, ThrowsNamingTheBadPiece) {
  const BadCase& c = GetParam();
  try {
    parseVirtualKeyboard(c.text);
    // FAIL returns from the test when nothing was thrown. An exception of another type is not
    // caught here and fails the test as well.
    FAIL() << "accepted \"" << c.text << "\"";
  } catch (const std::invalid_argument& e) {
    EXPECT_THAT(e.what(), HasSubstr(c.message));
    // The whole text must be quoted in the message too; for the empty text this looks for a bare
    // pair of quotes.
    EXPECT_THAT(e.what(), HasSubstr("\"" + c.text + "\""));
  }
}

// The limits are probed just outside: 3600001 is one above the largest time, 65 bytes one above
// the largest report. An empty option is refused both between two commas and after a trailing one.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseVirtualKeyboardBad,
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
                                       "unplug, replug, restart, send)"},
        BadCase{"tri-mode:send=0203", "send: expected HEXBYTES@MS, got '0203'"},
        BadCase{"tri-mode:send=0203@soon", "send: 'soon' is not a whole number"},
        BadCase{"tri-mode:send=02g3@5", "send: bad report bytes '02g3': not a hex digit"},
        BadCase{"tri-mode:send=023@5", "send: bad report bytes '023': each byte needs two hex digits"},
        BadCase{"tri-mode:send=02-0301@5", "bad report bytes '02-0301': bytes must be separated by single '-'"},
        BadCase{"tri-mode:send=02-@5", "bytes must be separated by single '-'"},
        BadCase{"tri-mode:send=@5", "send: bad report bytes '': no bytes"},
        BadCase{"tri-mode:send=" + countingHex(65) + "@5", "more than 64 bytes"}));

}  // namespace
}  // namespace quorvex::sim
