// The Global, group 10, ThreeMode and Handle firmware of the virtual models, byte by byte.
#include <gtest/gtest.h>

#include <chrono>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "sim/global_setting_state.h"
#include "sim/virtual_backend.h"

namespace quorvex::sim {
namespace {

using quorvex::testing::hexDump;

// One keyboard of a model with its first interface open; `send` writes a report and returns
// every input report that came back.
class Firmware {
 public:
  explicit Firmware(const std::string& model) {
    backend_.plug(VirtualKeyboardConfig{model, {}});
    connection_ = backend_.open(backend_.enumerate().at(0),
                                [this](std::span<const std::uint8_t> r) { inputs_.emplace_back(r.begin(), r.end()); },
                                [](const std::string&) {});
  }
  ~Firmware() { backend_.shutdown(); }

  // Returns all reports, not just the first, because a write can be followed by an announcement.
  // The run ends early when no work is left; a report that took longer than 50 ms would count as
  // missing.
  std::vector<proto::Bytes> send(std::initializer_list<int> request) {
    inputs_.clear();
    connection_->write(proto::buildReport(request));
    // A context that ran out of work in the previous call stays stopped until it is restarted.
    io_.restart();
    io_.run_for(std::chrono::milliseconds(50));
    return inputs_;
  }
  // The only reply's first bytes.
  proto::Bytes reply(std::initializer_list<int> request, std::size_t n) {
    // `n` must not exceed the report's length. With no reply the result is empty, which also fails
    // the caller's comparison; with more than one the count fails but the first is still returned.
    const auto inputs = send(request);
    EXPECT_EQ(inputs.size(), 1u) << "request " << hexDump(proto::buildReport(request));
    if (inputs.empty()) return {};
    return proto::Bytes(inputs[0].begin(), inputs[0].begin() + static_cast<long>(n));
  }

 private:
  asio::io_context io_;
  VirtualBackend backend_{io_.get_executor()};
  std::unique_ptr<hid::HidConnection> connection_;
  std::vector<proto::Bytes> inputs_;
};

TEST(GlobalFirmware, ProfileWriteEchoesAndThenAnnouncesTheChange) {
  Firmware kb("magnetic-wired");
  // Selector 2 writes the profile. The first report echoes the request, and the second has
  // selector 1, the same form as the answer to a read, so a host can handle a change and a read
  // alike.
  const auto inputs = kb.send({2, 3, 2, 2});
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(proto::Bytes(inputs[0].begin(), inputs[0].begin() + 4), (proto::Bytes{2, 3, 2, 2}));
  EXPECT_EQ(proto::Bytes(inputs[1].begin(), inputs[1].begin() + 4), (proto::Bytes{2, 3, 1, 2}));
  EXPECT_EQ(kb.send({2, 3, 2, 2}).size(), 1u) << "the same profile again is no change";
  // The reply to slot 9 names profile 2, the one still in force, so a host must look at the echoed
  // value to learn whether its write took effect. `reply` also checks that no announcement
  // followed.
  EXPECT_EQ(kb.reply({2, 3, 2, 9}, 4), (proto::Bytes{2, 3, 2, 2})) << "an unknown slot leaves the profile";
  EXPECT_EQ(kb.reply({2, 3, 1}, 4), (proto::Bytes{2, 3, 1, 2}));
}

TEST(GlobalFirmware, NameWriteIsEchoedAndReadBackPerSlot) {
  Firmware kb("magnetic-wired");
  const auto echo = kb.send({2, 3, 4, 1, 'a', 'b', 'c'});
  ASSERT_EQ(echo.size(), 1u);
  const proto::Report request = proto::buildReport({2, 3, 4, 1, 'a', 'b', 'c'});
  EXPECT_EQ(echo[0], proto::Bytes(request.begin(), request.end()));
  // Reading slot 1 returns the name followed by a zero, and slot 0 still starts with a zero, so
  // the write reached only the slot it named.
  EXPECT_EQ(kb.reply({2, 3, 3, 1}, 8), (proto::Bytes{2, 3, 3, 1, 'a', 'b', 'c', 0}));
  EXPECT_EQ(kb.reply({2, 3, 3, 0}, 5), (proto::Bytes{2, 3, 3, 0, 0}));
}

TEST(GlobalFirmware, ListsAndValuesFollowTheSelectorConventions) {
  Firmware kb("magnetic-wired");
  // For the OS mode and for sub-command 5, selector 0 returns a count followed by the entries: two
  // entries 0 and 1, then seven from 0 to 6. Sub-commands 13 and 9 differ, as 0 writes there and 1
  // reads.
  EXPECT_EQ(kb.reply({2, 4, 0}, 6), (proto::Bytes{2, 4, 0, 2, 0, 1}));
  EXPECT_EQ(kb.reply({2, 5, 0}, 11), (proto::Bytes{2, 5, 0, 7, 0, 1, 2, 3, 4, 5, 6}));
  // The sleep time is little-endian: 44 + 1 * 256 is 300. Reading it back on the next line shows
  // that it was stored and not merely echoed.
  EXPECT_EQ(kb.reply({2, 13, 0, 44, 1}, 5), (proto::Bytes{2, 13, 0, 44, 1})) << "0 writes the sleep time";
  EXPECT_EQ(kb.reply({2, 13, 1}, 5), (proto::Bytes{2, 13, 1, 44, 1})) << "1 reads it";
  EXPECT_EQ(kb.reply({2, 9, 0, 7}, 4), (proto::Bytes{2, 9, 0, 7}));
  EXPECT_EQ(kb.reply({2, 9, 1}, 4), (proto::Bytes{2, 9, 1, 7}));
  EXPECT_EQ(kb.reply({2, 6, 0}, 4), (proto::Bytes{2, 6, 0, 0}));
  EXPECT_EQ(kb.reply({2, 15, 2, 0}, 4), (proto::Bytes{2, 15, 2, 0}));
  EXPECT_EQ(kb.reply({2, 14, 0}, 6), (proto::Bytes{2, 14, 0, 32, 0x80, 0x07}));
  EXPECT_TRUE(kb.send({2, 4, 3}).empty()) << "an unknown selector gets no reply";
  EXPECT_TRUE(kb.send({2, 16, 0}).empty()) << "an unknown sub-command gets no reply";
}

TEST(GlobalFirmware, ResetAllReturnsToProfileOneAndWindows) {
  Firmware kb("magnetic-wired");
  // Both settings are first moved away from 0, otherwise the zeros read after the reset would
  // prove nothing. The values count from 0, so the first profile reads as 0.
  kb.send({2, 3, 2, 3});
  kb.send({2, 4, 2, 1});
  EXPECT_EQ(kb.reply({2, 1, 0}, 4), (proto::Bytes{2, 1, 0, 0}));
  EXPECT_EQ(kb.reply({2, 3, 1}, 4), (proto::Bytes{2, 3, 1, 0}));
  EXPECT_EQ(kb.reply({2, 4, 1}, 4), (proto::Bytes{2, 4, 1, 0}));
}

TEST(GlobalFirmware, OlderFirmwareLacksTheNewerSubCommands) {
  Firmware legacy("legacy");  // 1.0.5.0
  EXPECT_TRUE(legacy.send({2, 5, 0}).empty());
  EXPECT_TRUE(legacy.send({2, 14, 0}).empty());
  EXPECT_TRUE(legacy.send({2, 15, 1}).empty());
  EXPECT_EQ(legacy.send({2, 13, 1}).size(), 1u);
  Firmware gamepad("gamepad");  // 1.1.5.0
  EXPECT_EQ(gamepad.send({2, 14, 0}).size(), 1u);
  EXPECT_TRUE(gamepad.send({2, 15, 1}).empty());
}

// Selector 2 writes and 1 reads, as for the profile; the second request carries no colour, so its
// 1, 2, 3 must come from what the first one stored.
TEST(GlobalFirmware, ShellColourIsGroupTen) {
  Firmware kb("screen");
  EXPECT_EQ(kb.reply({10, 1, 2, 1, 2, 3, 0}, 6), (proto::Bytes{10, 1, 2, 1, 2, 3}));
  EXPECT_EQ(kb.reply({10, 1, 1}, 6), (proto::Bytes{10, 1, 1, 1, 2, 3}));
}

// Tries the Global, shell colour, ThreeMode and Handle groups in turn, and silence is expected
// from each. The loops below skip this model for that reason.
TEST(GlobalFirmware, BootLoaderAnswersNoneOfTheseGroups) {
  Firmware kb("bootloader");
  for (int group : {2, 10, 13, 16}) EXPECT_TRUE(kb.send({group, 1, 1}).empty()) << group;
}

TEST(WirelessFirmware, OnlyTheTriModeModelAnswers) {
  for (const KeyboardModel& m : allModels()) {
    if (m.info.runModeVersion == kBootLoaderRunMode) continue;
    Firmware kb(m.name);
    // Either flag is enough. The tri-mode model's connection mode 0x07 has both, while 0x01, the
    // value for cable only, has neither, so there the request must go unanswered.
    const bool wireless = (m.features.connectionMode & (feature::kMode2_4G | feature::kBle)) != 0;
    EXPECT_EQ(kb.send({13, 1}).size(), wireless ? 1u : 0u) << m.name;
  }
  Firmware kb("tri-mode");
  EXPECT_EQ(kb.reply({13, 1}, 5), (proto::Bytes{13, 1, 0, 1, 87}));
  // Sub-command 2 stores the eight bytes and echoes them; 3 is sent without any data, so the same
  // bytes in its reply can only come from the stored state.
  EXPECT_EQ(kb.reply({13, 2, 5, 0, 0, 0, 30, 0, 0, 0}, 10), (proto::Bytes{13, 2, 5, 0, 0, 0, 30, 0, 0, 0}));
  EXPECT_EQ(kb.reply({13, 3}, 10), (proto::Bytes{13, 3, 5, 0, 0, 0, 30, 0, 0, 0}));
}

// The loop goes through the whole model table, so a new model is covered as soon as it is added,
// and it must answer group 16 exactly when its gamepad flag is set.
TEST(GamepadFirmware, OnlyTheGamepadModelAnswersAndKeepsTheType) {
  for (const KeyboardModel& m : allModels()) {
    if (m.info.runModeVersion == kBootLoaderRunMode) continue;
    Firmware kb(m.name);
    EXPECT_EQ(kb.send({16, 1}).size(), (m.features.extendedFunctions & feature::kGamepad) ? 1u : 0u) << m.name;
  }
  Firmware kb("gamepad");
  EXPECT_EQ(kb.reply({16, 1}, 4), (proto::Bytes{16, 1, 0x03, 0}));
  EXPECT_EQ(kb.reply({16, 2, 2}, 3), (proto::Bytes{16, 2, 2}));
  // Choosing type 2 sets the top bit of byte 2, from 0x03 to 0x83, and puts the type in byte 3.
  // Type 5 is answered with the 2 still in force, and type 0 clears the bit again.
  EXPECT_EQ(kb.reply({16, 1}, 4), (proto::Bytes{16, 1, 0x83, 2}));
  EXPECT_EQ(kb.reply({16, 2, 5}, 3), (proto::Bytes{16, 2, 2})) << "an unknown type is refused";
  EXPECT_EQ(kb.reply({16, 2, 0}, 3), (proto::Bytes{16, 2, 0}));
  EXPECT_EQ(kb.reply({16, 1}, 4), (proto::Bytes{16, 1, 0x03, 0}));
}

// Area 0 is the exception among the areas: its count is the number of keys, not the 6 x 21 = 126
// matrix positions, because the matrix has gaps. The areas after it are full grids.
TEST(LightingAreas, EveryModelStartsWithTheKeyMatrixAndFitsOneReport) {
  for (const KeyboardModel& m : allModels()) {
    const auto areas = lightingAreasOf(m);
    ASSERT_FALSE(areas.empty()) << m.name;
    // Byte 4 plus 15 areas of four bytes is 64, the whole report; a sixteenth area would not fit.
    EXPECT_LE(areas.size(), 15u) << m.name << ": four bytes an area from byte 4";
    EXPECT_EQ(areas[0].count, keyCount(m.geometry)) << m.name;
    EXPECT_EQ(areas[0].rows, 6) << m.name;
    EXPECT_EQ(areas[0].cols, 21) << m.name;
    for (std::size_t i = 1; i < areas.size(); ++i) {
      EXPECT_EQ(areas[i].index, i) << m.name;
      EXPECT_EQ(areas[i].count, areas[i].rows * areas[i].cols) << m.name;
    }
  }
}

}  // namespace
}  // namespace quorvex::sim
