// The Device group as each model answers it, through the virtual backend, decoded by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "device/protocol/codecs.h"
#include "sim/virtual_backend.h"
#include "byte_dump.h"

namespace quorvex::sim {
namespace {

using quorvex::testing::hexDump;

// Writes `request` to the keyboard's interface `interfaceIndex` and returns every input report
// that arrives.
std::vector<proto::Bytes> exchange(const std::string& model, std::initializer_list<int> request,
                                   std::size_t interfaceIndex = 0) {
  // The context and backend are built anew for each call, so every request meets a freshly plugged
  // keyboard and nothing written in one exchange can show up in the next.
  asio::io_context io;
  VirtualBackend backend(io.get_executor());
  backend.plug(VirtualKeyboardConfig{model, {}});
  std::vector<proto::Bytes> inputs;
  // The handler copies each span into a buffer of its own, because a span does not own the bytes
  // it points at. `inputs` is declared before `connection` and so outlives it. An index the model
  // has no interface for throws from `at`.
  auto connection = backend.open(backend.enumerate().at(interfaceIndex),
                                 [&](std::span<const std::uint8_t> r) { inputs.emplace_back(r.begin(), r.end()); },
                                 [](const std::string&) {});
  // The write comes before the run: `run_for` returns early once the context has no work left, so
  // with nothing queued it would end at once. Five seconds is only a ceiling, and a request
  // without a reply ends as an empty vector.
  connection->write(proto::buildReport(request));
  io.run_for(std::chrono::seconds(5));  // returns as soon as the replies are in
  return inputs;
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// When no report came it hands back 64 zeros, so callers can index up to byte 63 and fail on a
// comparison instead of reading out of range.
proto::Bytes onlyReply(const std::string& model, std::initializer_list<int> request) {
  const auto inputs = exchange(model, request);
  EXPECT_EQ(inputs.size(), 1u) << model;
  return inputs.empty() ? proto::Bytes(64, 0) : inputs.front();
}

std::string dotted(const proto::Bytes& r, std::size_t at, const char* sep) {
  std::string out;
  for (std::size_t i = at; i < at + 4; ++i) out += (i == at ? "" : sep) + std::to_string(r[i]);
  return out;
}

// The expected answers are written out here and not read from the model table, so a changed table
// entry fails the test until the matching row is changed as well.
struct ModelCase {
  std::string model;
  std::string protocol;  // mainVersion.subVersion.hardwareVersion.softwareVersion
  int subType;
  int runModeVersion;
  std::uint32_t boardId;
  std::vector<std::uint16_t> usagePages;
  int connectionMode;     // feature byte 3
  int extendedFunctions;  // feature byte 5
};

// googletest finds this overload by argument-dependent lookup and prints the model's name for a
// failing case instead of the struct's raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.model; }

class DeviceGroupByModel : public ::testing::TestWithParam<ModelCase> {};

// Sends sub-commands 1, 2 and 3 of group 1, each to its own new keyboard, then compares the usage
// pages the model enumerates.
TEST_P(DeviceGroupByModel, RepliesDecodeToTheModelsIdentity) {
  const ModelCase& c = GetParam();

  const proto::Bytes version = onlyReply(c.model, {1, 1});
  EXPECT_EQ(hexDump(proto::ByteView(version).first(2)), "01 01");
  EXPECT_EQ(dotted(version, 2, "."), c.protocol);

  const proto::Bytes info = onlyReply(c.model, {1, 2});
  EXPECT_EQ(hexDump(proto::ByteView(info).first(2)), "01 02");
  EXPECT_EQ(info[2], 1) << "type: keyboard";
  EXPECT_EQ(info[3], c.subType);
  // The first byte is widened before its shift: as a plain int, the gamepad's 0x80 shifted by 24
  // would run into the sign bit. The other three shifts stay within 24 bits and fit an int.
  const std::uint32_t boardId = (std::uint32_t{info[4]} << 24) | (info[5] << 16) | (info[6] << 8) | info[7];
  EXPECT_EQ(boardId, c.boardId);
  EXPECT_EQ(info[16], c.runModeVersion);
  std::string sn;
  // The serial is twelve bytes that each hold a digit's value, not its ASCII code. A byte of 10 or
  // more would add more than one character, so a length of 12 shows that every byte is a single
  // digit.
  for (std::size_t i = 17; i <= 28; ++i) sn += std::to_string(info[i]);
  EXPECT_EQ(sn.size(), 12u) << "serial digits: " << sn;
  std::string timestamp;
  for (std::size_t i = 29; i <= 40; ++i) {
    // The timestamp is ASCII padded with zeros, so zeros are left out. Only its presence is
    // checked here, since its text differs between models.
    if (info[i] != 0) timestamp += static_cast<char>(info[i]);
  }
  EXPECT_FALSE(timestamp.empty());
  // Bytes 41 to 63 are the 23 left after the timestamp, and they must stay zero.
  EXPECT_EQ(hexDump(proto::ByteView(info).subspan(41)), hexDump(proto::Bytes(23, 0)));

  const proto::Bytes features = onlyReply(c.model, {1, 3});
  EXPECT_EQ(hexDump(proto::ByteView(features).first(2)), "01 03");
  EXPECT_EQ(features[2], 0x02) << "axisType: magnetic";
  EXPECT_EQ(features[3], c.connectionMode);
  EXPECT_EQ(features[5], c.extendedFunctions);
  // Six header and value bytes plus 58 zeros make the 64 of a report. Byte 4 is not compared for
  // each model; the byte-exact tri-mode test below covers it for that model.
  EXPECT_EQ(hexDump(proto::ByteView(features).subspan(6)), hexDump(proto::Bytes(58, 0)));

  asio::io_context io;
  VirtualBackend backend(io.get_executor());
  backend.plug(VirtualKeyboardConfig{c.model, {}});
  std::vector<std::uint16_t> pages;
  // The order matters: pages are compared in the order of enumeration, so the tri-mode keyboard
  // must list 0xFFB0 before 0xFF80. `exchange` relies on the same order when it picks an interface
  // by index.
  for (const auto& i : backend.enumerate()) pages.push_back(i.collections.at(0).usagePage);
  EXPECT_EQ(pages, c.usagePages);
}

// The page list of a model reached by cable alone, shared by every row below except tri-mode's.
const std::vector<std::uint16_t> kCable = {0xFFB0};

INSTANTIATE_TEST_SUITE_P(
    Models, DeviceGroupByModel,
    ::testing::Values(ModelCase{"magnetic-wired", "1.2.1.0", 0, 0, 0x00380001, kCable, 0x01, 0x00},
                      ModelCase{"tri-mode", "1.2.0.0", 1, 0, 0x00380002, {0xFFB0, 0xFF80}, 0x07, 0x00},
                      ModelCase{"screen", "1.1.6.0", 2, 0, 0x00410003, kCable, 0x01, 0x01},
                      ModelCase{"voice-haptic", "1.2.1.0", 15, 0, 0x00520004, kCable, 0x01, 0x0C},
                      ModelCase{"gamepad", "1.1.5.0", 16, 0, 0x80600005, kCable, 0x01, 0x20},
                      ModelCase{"legacy", "1.0.5.0", 0, 0, 0x00300001, kCable, 0x01, 0x00},
                      ModelCase{"bootloader", "1.2.1.0", 0, 255, 0x00380010, kCable, 0x01, 0x00}),
    [](const auto& info) {
      // googletest takes only letters, digits and underscores in these names, so "tri-mode"
      // becomes "trimode". The names must still differ from each other once the dashes are gone.
      std::string name = info.param.model;
      std::erase(name, '-');
      return name;
    });

// Fixes every offset at once: the listed bytes fill positions 0 to 40, which puts runModeVersion
// at 16, the serial at 17 and the timestamp at 29, the offsets that the test for each model reads.
TEST(DeviceGroup, WiredDeviceInformationReplyIsByteExact) {
  const proto::Bytes reply = onlyReply("magnetic-wired", {1, 2});
  const proto::Report expected = proto::buildReport({
      0x01, 0x02,                                                  // group, sub-command
      0x01, 0x00,                                                  // type keyboard, subType wired
      0x00, 0x38, 0x00, 0x01,                                      // boardId 3670017, big-endian
      0x01, 0x02, 0x08, 0x00,                                      // appVersion 1.2.8.0
      0x01, 0x00, 0x03, 0x00,                                      // pcbVersion 1-0-3-0
      0x00,                                                        // runModeVersion
      2, 3, 0, 9, 1, 8, 0, 0, 0, 1, 1, 7,                          // sn "230918000117"
      '2', '0', '2', '4', '0', '3', '1', '5', '1', '0', '4', '2',  // timestamp
  });
  EXPECT_EQ(hexDump(reply), hexDump(expected));
}

TEST(DeviceGroup, TriModeFeatureReplyIsByteExact) {
  const proto::Bytes reply = onlyReply("tri-mode", {1, 3});
  // magnetic; usb, 2.4 GHz, Bluetooth; RGB and knob; no extended functions
  EXPECT_EQ(hexDump(reply), hexDump(proto::buildReport({0x01, 0x03, 0x02, 0x07, 0x03, 0x00})));
}

// "2024-06-02" has ten characters, so the last two of the field's twelve bytes are zero.
TEST(DeviceGroup, ShortTimestampIsZeroPadded) {
  const proto::Bytes reply = onlyReply("tri-mode", {1, 2});
  EXPECT_EQ(hexDump(proto::ByteView(reply).subspan(29, 12)), "32 30 32 34 2d 30 36 2d 30 32 00 00");  // 2024-06-02
}

// Index 1 is the tri-mode keyboard's second interface, the one on usage page 0xFF80. The size is
// asserted first because `front` on an empty vector is undefined.
TEST(DeviceGroup, ReceiverInterfaceAnswersLikeTheCable) {
  const auto viaReceiver = exchange("tri-mode", {1, 2}, 1);
  ASSERT_EQ(viaReceiver.size(), 1u);
  EXPECT_EQ(hexDump(viaReceiver.front()), hexDump(onlyReply("tri-mode", {1, 2})));
}

// Sub-commands 0 and 4 lie just outside the 1 to 3 that are answered. A request the firmware does
// not know gets silence, not an error report, so a caller that waits for a reply needs a time
// limit.
TEST(DeviceGroup, UnknownSubCommandAndUnhandledGroupGetNoReply) {
  EXPECT_TRUE(exchange("magnetic-wired", {1, 4}).empty());
  EXPECT_TRUE(exchange("magnetic-wired", {1, 0}).empty());
  EXPECT_TRUE(exchange("magnetic-wired", {99, 1}).empty());
}

}  // namespace
}  // namespace quorvex::sim
