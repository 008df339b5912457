// Handle group (16): the gamepad mode requests and the mode record.
#include <gtest/gtest.h>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/protocol/handle_protocol.h"
#include "device/sdk/operations/handle_operations.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;
namespace hp = handleProtocol;

// Expected reports come from buildReport, so a case pins the leading bytes and leaves the rest of
// the frame to that helper. Types 1 and 2 go out as given; 3 and -1 fall back to 0, which yields
// the same bytes as a close request.
TEST(HandleRequests, ReadOpenAndClose) {
  struct Case {
    const char* name;
    hid::OutReport request;
    Report expected;
  };
  const Case cases[] = {
      {"read", hp::getKeyboardModeProtocol(), buildReport({16, 1})},
      {"open Xbox", hp::openHandleModeProtocol(1), buildReport({16, 2, 1})},
      {"open classic: 10 02 02", hp::openHandleModeProtocol(2), buildReport({0x10, 0x02, 0x02})},
      {"open unknown type sends 0", hp::openHandleModeProtocol(3), buildReport({16, 2, 0})},
      {"open negative type sends 0", hp::openHandleModeProtocol(-1), buildReport({16, 2, 0})},
      {"close: 10 02 00", hp::closeHandleModeProtocol(), buildReport({0x10, 0x02, 0x00})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.request.bytes, c.expected) << c.name << "\n  actual:   " << hexDump(c.request.bytes)
                                           << "\n  expected: " << hexDump(c.expected);
  }
}

TEST(HandleReplies, FlagsModeAndControllerIds) {
  // Byte 2 holds the flags: 0x83 sets bits 0, 1 and 7. Byte 3 is the mode, and the four ids follow
  // as 16-bit values, low byte first, so 0x5E, 0x04 decodes to 0x045E.
  const Bytes reply{16, 1, 0x83, 2, 0x5E, 0x04, 0x8E, 0x02, 0xA6, 0x1C, 0x0B, 0x2C};
  const HandleMode m = hp::getKeyboardTypeProtocolData(reply);
  EXPECT_TRUE(m.xboxSupported);
  EXPECT_TRUE(m.normalSupported);
  EXPECT_TRUE(m.handleEnabled);
  EXPECT_EQ(m.mode, 2);
  EXPECT_EQ(m.xVid, 0x045E);
  EXPECT_EQ(m.xPid, 0x028E);
  EXPECT_EQ(m.nVid, 0x1CA6);
  EXPECT_EQ(m.nPid, 0x2C0B);
  EXPECT_EQ(toJson(m), (nlohmann::json{{"xboxSupported", true}, {"normalSupported", true}, {"handleEnabled", true},
                                       {"mode", 2}, {"xVid", 0x045E}, {"xPid", 0x028E}, {"nVid", 0x1CA6},
                                       {"nPid", 0x2C0B}}));
}

TEST(HandleReplies, EachFlagStandsAlone) {
  // Bit 0 is xboxSupported, bit 1 normalSupported and bit 7 handleEnabled; 0x7C sets the five bits
  // between them, which must change nothing. These replies end after the flags byte, so the mode
  // and ids must stay at their defaults.
  const std::pair<int, HandleMode> cases[] = {
      {0x00, {false, false, false}},
      {0x01, {true, false, false}},
      {0x02, {false, true, false}},
      {0x80, {false, false, true}},
      {0x7C, {false, false, false}},
  };
  for (const auto& [flags, expected] : cases) {
    EXPECT_EQ(hp::getKeyboardTypeProtocolData(Bytes{16, 1, static_cast<std::uint8_t>(flags)}), expected) << flags;
  }
}

}  // namespace
}  // namespace quorvex::proto
