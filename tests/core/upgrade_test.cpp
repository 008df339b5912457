// Firmware updates against the virtual keyboard: the whole sequence with the keyboard leaving the
// bus and coming back, and every way it ends early.
#include <string>
#include <vector>

#include "device/protocol/system_protocol.h"
#include "device/sdk/operations/progress_json.h"
#include "link_fixture.h"
#include "sim/firmware_image.h"
#include "util/bytes_json.h"
#include "util/errors.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;

constexpr std::array<std::uint8_t, 4> kNewVersion = {1, 3, 0, 0};

class Upgrade : public LinkFixture {
 protected:
  // Restarts take 30 ms; the waits after the switches are 150 ms unless a test says otherwise.
  void start(const std::string& model, const std::string& options = "restart=30", int reconnectDelayMs = 10) {
    kb = &plug(model + ":" + options);
    makeSdk(100, nullptr, reconnectDelayMs);
    openFirst();
    sdk->on("usbChange", [this](const json& p) { usbChanges.push_back(p.value("type", "")); });
    kb->clearReceived();
  }

  std::optional<bool> upgrade(proto::Bytes image, sdk::UpgradeDelays delays = {150, 150}) {
    // The records front ends receive: the controller's steps as the operation hands them on.
    sdk::ProgressSink onProgress = sdk::progressTo([this](const json& p) { progress.push_back(p); });
    return run(sdk->systemController.upgrade(std::move(image), onProgress, delays));
  }

  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (const auto& p : progress) {
      if (out.empty() || out.back() != p["updateStatus"]) out.push_back(p["updateStatus"]);
    }
    return out;
  }

  // The firmware update requests the keyboard received, by sub-command.
  std::vector<int> updateCommands() const {
    std::vector<int> out;
    for (const auto& r : kb->received()) {
      if (r[0] == 8) out.push_back(r[1]);
    }
    return out;
  }

  bool flagsClear() {
    auto& m = sdk->deviceBase().monitor();
    return !m.isUpgrading() && !m.isUpgradingAfterBoot();
  }

  sim::VirtualKeyboard* kb = nullptr;
  std::vector<json> progress;
  std::vector<std::string> usbChanges;
};

TEST_F(Upgrade, WholeSequenceBringsTheKeyboardBackWithTheNewFirmware) {
  start("magnetic-wired");
  const std::string id = sdk->deviceBase().id();
  const auto result = upgrade(sim::makeFirmwareImage(kNewVersion, 120));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(*result);

  const std::vector<std::string> expected = {"beforeToBoot", "afterToBoot", "beforeToBootDelay", "afterToBootDelay",
                                             "isWriting",    "afterWrite",  "beforeToApp",       "AfterToApp",
                                             "beforeToAppDelay", "AfterToAppDelay"};
  EXPECT_EQ(steps(), expected);
  std::vector<int> writing;
  for (const auto& p : progress) {
    if (p["updateStatus"] == "isWriting") writing.push_back(p["percentage"]);
  }
  EXPECT_EQ(writing, (std::vector<int>{46, 93, 100}));
  EXPECT_EQ(progress.front()["current"], 0);
  EXPECT_EQ(progress.back()["current"], 120);
  EXPECT_EQ(progress.back()["percentage"], 100);
  // Field for field the records front ends have always received.
  EXPECT_EQ(progress.front().dump(), R"({"current":0,"percentage":0,"total":120,"updateStatus":"beforeToBoot"})");
  EXPECT_EQ(progress[4].dump(), R"({"current":56,"percentage":46,"total":120,"updateStatus":"isWriting"})");
  EXPECT_EQ(progress.back().dump(), R"({"current":120,"percentage":100,"total":120,"updateStatus":"AfterToAppDelay"})");

  // 8 1, three chunks, 8 3, 8 4.
  EXPECT_EQ(updateCommands(), (std::vector<int>{1, 2, 2, 2, 3, 4}));
  // The keyboard left and came back twice; the session kept its id and talks to the new firmware.
  EXPECT_EQ(usbChanges, (std::vector<std::string>{"isUpgrading_disconnect", "isUpgrading_connect",
                                                   "isUpgrading_disconnect", "isUpgrading_connect"}));
  EXPECT_EQ(sdk->deviceBase().id(), id);
  EXPECT_FALSE(kb->inBootLoader());
  const auto info = run(sdk->getDevicesInfo());
  EXPECT_EQ(info.appVersion, "1.3.0.0");
  EXPECT_EQ(info.runModeVersion, 0);
  EXPECT_TRUE(flagsClear());
}

TEST_F(Upgrade, KeyboardAlreadyInItsBootLoaderIsNotSwitchedButStillAwaited) {
  start("bootloader");
  const auto began = std::chrono::steady_clock::now();
  const auto result = upgrade(sim::makeFirmwareImage(kNewVersion, 200), {200, 150});
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(200));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(updateCommands().front(), 2);  // no 8 1
  EXPECT_FALSE(kb->inBootLoader());
  // Now an application: other command groups answer.
  EXPECT_NO_THROW(run(sdk->call("getConfigList", json::array())));
}

TEST_F(Upgrade, RejectedImageLeavesTheBootLoaderAndASecondUpdateSucceeds) {
  start("magnetic-wired");
  proto::Bytes bad = sim::makeFirmwareImage(kNewVersion, 300);
  bad[100] ^= 0x01;
  EXPECT_EQ(failureOf(sdk->systemController.upgrade(bad, {}, {150, 150})), "Vali Failed");
  EXPECT_EQ(updateCommands().back(), 3);  // no 8 4 after a failed validation
  EXPECT_TRUE(kb->inBootLoader());
  EXPECT_FALSE(sdk->deviceBase().monitor().isUpgrading());
  // The update stopped after the boot loader was reached and before validation passed.
  EXPECT_TRUE(sdk->deviceBase().monitor().isUpgradingAfterBoot());

  kb->clearReceived();
  const auto result = upgrade(sim::makeFirmwareImage(kNewVersion, 300));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(updateCommands().front(), 2);
  EXPECT_FALSE(kb->inBootLoader());
  EXPECT_EQ(run(sdk->getDevicesInfo()).appVersion, "1.3.0.0");
  EXPECT_TRUE(flagsClear());
}

TEST_F(Upgrade, ImageThatCannotFitIsRefusedBeforeTheSwitch) {
  start("magnetic-wired");
  const struct {
    std::size_t size;
    const char* failure;
  } cases[] = {{0, sdk::kEmptyImage}, {proto::kFirmwareCapacity + 1, sdk::kImageTooLarge}};
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf(sdk->systemController.upgrade(proto::Bytes(c.size, 0x5a), {}, {150, 150})), c.failure);
    EXPECT_TRUE(updateCommands().empty()) << "nothing of the update was sent";
    EXPECT_FALSE(kb->inBootLoader());
    EXPECT_EQ(sdk->systemController.keyboardState(), sdk::KeyboardState::Application);
    EXPECT_TRUE(flagsClear());
  }
}

TEST_F(Upgrade, FailedValidationLeavesTheKeyboardInItsBootLoaderAndSaysSo) {
  start("magnetic-wired");
  EXPECT_EQ(failureOf(sdk->systemController.upgrade(proto::Bytes(600, 0x11), {}, {150, 150})), "Vali Failed");
  EXPECT_TRUE(kb->inBootLoader());
  EXPECT_EQ(sdk->systemController.keyboardState(), sdk::KeyboardState::BootLoader);
  EXPECT_EQ(run(sdk->call("getUpgradeState", json::array())), json({{"state", "bootLoader"}, {"written", false}}));
}

TEST_F(Upgrade, KeyboardMissingAfterEitherSwitchEndsWithoutResult) {
  // Back on the bus only after 400 ms: missed by a 100 ms wait.
  start("magnetic-wired", "restart=400");
  EXPECT_FALSE(upgrade(sim::makeFirmwareImage(kNewVersion, 60), {100, 100}).has_value());
  EXPECT_EQ(steps().back(), "noDevice");
  EXPECT_EQ(progress.back()["percentage"], 0);
  EXPECT_EQ(run(sdk->call("getUpgradeState", json::array())), json({{"state", "unknown"}, {"written", false}}));
  // Still marked as stopped between the switch and a validated image.
  EXPECT_TRUE(sdk->deviceBase().monitor().isUpgradingAfterBoot());
  EXPECT_FALSE(sdk->deviceBase().monitor().isUpgrading());
}

TEST_F(Upgrade, KeyboardMissingAfterReturningToTheApplication) {
  start("magnetic-wired", "restart=200");
  EXPECT_FALSE(upgrade(sim::makeFirmwareImage(kNewVersion, 60), {400, 20}).has_value());
  EXPECT_EQ(steps().back(), "APPNoDevice");
  EXPECT_EQ(progress.back()["percentage"], 100);
  // Written and validated: the page reports "waiting for the keyboard", not a failed update.
  EXPECT_EQ(run(sdk->call("getUpgradeState", json::array())), json({{"state", "unknown"}, {"written", true}}));
  EXPECT_TRUE(flagsClear());
}

TEST_F(Upgrade, KeyboardThatStaysInItsApplicationIsRefused) {
  start("magnetic-wired");
  // Firmware that acknowledges the switch but never restarts.
  kb->setGroupHandler(8, [](sim::VirtualKeyboard&, const proto::Report& q) {
    proto::Report r{};
    r[0] = q[0];
    r[1] = q[1];
    return std::vector<proto::Report>{r};
  });
  EXPECT_EQ(failureOf(sdk->systemController.upgrade(sim::makeFirmwareImage(kNewVersion, 60), {}, {50, 50})),
            "Device is not in boot mode");
  EXPECT_EQ(updateCommands(), (std::vector<int>{1}));
  EXPECT_FALSE(sdk->deviceBase().monitor().isUpgrading());
}

TEST_F(Upgrade, KeyboardFallingSilentMidImageFailsWithoutHanging) {
  start("magnetic-wired");
  // Let the switch and ten chunks through, then answer nothing.
  sdk::ProgressSink onProgress = sdk::progressTo([this](const json& p) {
    if (p["updateStatus"] == "isWriting" && p["current"] == 560) kb->setSilent(true);
  });
  const std::string failure =
      failureOf(sdk->systemController.upgrade(sim::makeFirmwareImage(kNewVersion, 56 * 40), onProgress, {150, 150}));
  EXPECT_NE(failure.find("timeout"), std::string::npos) << failure;
  int flashes = 0;
  for (int c : updateCommands()) flashes += c == 2;
  EXPECT_EQ(flashes, 10 + 3);  // the eleventh chunk three times, nothing after it
  EXPECT_FALSE(sdk->deviceBase().monitor().isUpgrading());
  EXPECT_TRUE(kb->inBootLoader());
}

TEST_F(Upgrade, ReopeningAsTheWaitEndsDoesNotCancelTheNextRequest) {
  // Back on the bus after 30 ms; the monitor then needs 100 ms to reopen it, past the 60 ms wait,
  // while the image's 40 chunks (5 ms each) are being written.
  start("magnetic-wired", "restart=30,latency=5", 100);
  const auto result = upgrade(sim::makeFirmwareImage(kNewVersion, 56 * 40), {60, 300});
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(kb->inBootLoader());
}

TEST_F(Upgrade, SingleSwitchesAndTheFlagResetByName) {
  start("magnetic-wired");
  // As the update wizard does: the keyboard's leaving and returning belong to the update, so the
  // returning boot loader is adopted under the session's id.
  auto& monitor = sdk->deviceBase().monitor();
  monitor.setUpgrading(true);
  // Into the boot loader by hand: the reply comes, then the keyboard leaves and comes back.
  const json reply = run(sdk->call("appToBoot", json::array()));
  ASSERT_TRUE(reply.is_array());
  EXPECT_EQ(reply[0], 8);
  EXPECT_EQ(reply[1], 1);
  runFor(std::chrono::milliseconds(150));
  EXPECT_TRUE(kb->inBootLoader());
  // Without a validated image the boot loader stays where it is.
  run(sdk->call("bootToApp", json::array()));
  runFor(std::chrono::milliseconds(150));
  EXPECT_TRUE(kb->inBootLoader());

  monitor.setUpgradingAfterBoot(true);
  EXPECT_EQ(run(sdk->call("resetUpgradeStatus", json::array())), json(nullptr));
  EXPECT_TRUE(flagsClear());
}

TEST_F(Upgrade, RegisteredOperationTakesBase64AndReportsProgress) {
  start("magnetic-wired");
  const proto::Bytes image = sim::makeFirmwareImage(kNewVersion, 100);
  std::vector<json> seen;
  sdk::ProgressFn onProgress = [&seen](const json& p) { seen.push_back(p); };
  const json args = json::array({base64Encode(image), {{"toBootDelay", 150}, {"toAppDelay", 150}}});
  EXPECT_EQ(run(sdk->call("upgrade", args, onProgress)), json(true));
  EXPECT_EQ(seen.back()["updateStatus"], "AfterToAppDelay");
  EXPECT_EQ(run(sdk->call("getUpgradeState", json::array())), json({{"state", "application"}, {"written", true}}));
  EXPECT_THROW(run(sdk->call("upgrade", json::array({"not base64!"}))), DeviceError);
  EXPECT_THROW(run(sdk->call("upgrade", json::array({json::array({1}), {{"toBootDelay", -1}}}))), DeviceError);
}

TEST_F(Upgrade, DelaysThatAreNoNumberOfMillisecondsAreRefusedBeforeAnythingIsSent) {
  start("magnetic-wired");
  for (const json& delays : {json{{"toBootDelay", "soon"}}, json{{"toAppDelay", -5}}, json{{"toAppDelay", 1e12}},
                             json::array({150, 150})}) {
    const std::string failure = failureOf(sdk->call("upgrade", json::array({json::array({1, 2, 3}), delays})));
    EXPECT_TRUE(failure.starts_with("Invalid arguments for upgrade: argument 2 ")) << delays << ": " << failure;
  }
  EXPECT_TRUE(kb->received().empty());
  EXPECT_TRUE(flagsClear());
}

}  // namespace
}  // namespace quorvex::testing
