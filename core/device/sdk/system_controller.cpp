#include "device/sdk/system_controller.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "device/protocol/device_protocol.h"
#include "device/protocol/system_protocol.h"
#include "device/sdk/record_args.h"
#include "util/bytes_json.h"
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::sdk {

namespace sp = proto::systemProtocol;
namespace dp = proto::deviceProtocol;
using nlohmann::json;

namespace {

constexpr int kReconnectGraceMs = 2000;
constexpr int kPollMs = 10;

// One progress record; percentage is rounded down, and 100 for an empty image once written.
void notify(const ProgressFn& progress, const char* step, std::size_t current, std::size_t total) {
  if (!progress) return;
  const std::size_t percentage = total == 0 ? (current == 0 ? 0 : 100) : current * 100 / total;
  progress(json{{"current", current}, {"total", total}, {"percentage", percentage}, {"updateStatus", step}});
}

// "before" and "after" records of the steps around the switches.
void before(const ProgressFn& progress, const char* step, std::size_t total) { notify(progress, step, 0, total); }
void after(const ProgressFn& progress, const char* step, std::size_t total) {
  if (!progress) return;
  progress(json{{"current", total}, {"total", total}, {"percentage", 100}, {"updateStatus", step}});
}

}  // namespace

const char* keyboardStateName(KeyboardState state) {
  switch (state) {
    case KeyboardState::Application: return "application";
    case KeyboardState::BootLoader: return "bootLoader";
    case KeyboardState::Unknown: break;
  }
  return "unknown";
}

Awaitable<proto::Bytes> SystemController::appToBoot() { co_return co_await base_.sendData(sp::appToBootProtocol()); }

Awaitable<proto::Bytes> SystemController::bootToApp() { co_return co_await base_.sendData(sp::bootToAppProtocol()); }

void SystemController::resetUpgradeStatus() {
  base_.monitor().setUpgrading(false);
  base_.monitor().setUpgradingAfterBoot(false);
}

Awaitable<std::optional<bool>> SystemController::upgrade(proto::Bytes image, ProgressFn progress, UpgradeDelays delays) {
  if (image.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw DeviceError("The firmware image is larger than 4 GiB");
  }
  state_ = KeyboardState::Unknown;
  written_ = false;
  base_.monitor().setUpgrading(true);
  std::optional<bool> result;
  std::exception_ptr failure;
  try {
    result = co_await runUpgrade(image, progress, delays);
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever the outcome: the keyboard's comings and goings are ordinary events again.
  base_.monitor().setUpgrading(false);
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

Awaitable<std::optional<bool>> SystemController::runUpgrade(const proto::Bytes& image, const ProgressFn& progress,
                                                            UpgradeDelays delays) {
  auto& monitor = base_.monitor();
  const std::size_t total = image.size();

  const proto::DeviceInfo start = co_await base_.sendProtocol(dp::getDeviceInfo(), dp::getDeviceInfoData);
  state_ = start.inBootLoader() ? KeyboardState::BootLoader : KeyboardState::Application;
  // An image that cannot be written whole is refused while the keyboard still runs what it ran:
  // once in the boot loader, a failed write would leave it there.
  if (image.empty()) throw DeviceError(kEmptyImage);
  if (image.size() > proto::kFirmwareCapacity) throw DeviceError(kImageTooLarge);
  before(progress, "beforeToBoot", total);
  // A keyboard already in its boot loader (an earlier update stopped half-way) is not switched.
  if (!start.inBootLoader()) {
    state_ = KeyboardState::Unknown;  // a switch without a reply may or may not have happened
    co_await appToBoot();
    state_ = KeyboardState::BootLoader;
  }
  before(progress, "afterToBoot", total);

  before(progress, "beforeToBootDelay", total);
  co_await sleepMs(delays.toBootDelay);
  before(progress, "afterToBootDelay", total);

  monitor.setUpgradingAfterBoot(true);
  if (!co_await findKeyboardAgain()) {
    state_ = KeyboardState::Unknown;
    before(progress, "noDevice", total);
    co_return std::nullopt;
  }
  const proto::DeviceInfo boot = co_await base_.sendProtocol(dp::getDeviceInfo(), dp::getDeviceInfoData);
  if (boot.runModeVersion == 0) {
    state_ = KeyboardState::Application;
    throw DeviceError(kNotInBootMode);
  }
  state_ = KeyboardState::BootLoader;

  co_await writeImage(image, progress);
  const proto::Bytes verdict = co_await base_.sendData(sp::valiDateProtocol());
  if (!sp::valiDateOk(verdict)) throw DeviceError(kValidationFailed);
  written_ = true;

  after(progress, "afterWrite", total);
  monitor.setUpgradingAfterBoot(false);
  after(progress, "beforeToApp", total);
  state_ = KeyboardState::Unknown;
  co_await bootToApp();
  after(progress, "AfterToApp", total);

  after(progress, "beforeToAppDelay", total);
  co_await sleepMs(delays.toAppDelay);
  after(progress, "AfterToAppDelay", total);
  monitor.setUpgrading(false);

  if (co_await findKeyboardAgain()) {
    state_ = KeyboardState::Application;
    co_return true;
  }
  after(progress, "APPNoDevice", total);
  co_return std::nullopt;
}

Awaitable<void> SystemController::writeImage(const proto::Bytes& image, const ProgressFn& progress) {
  const std::size_t total = image.size();
  const proto::ByteView bytes(image);
  for (std::size_t offset = 0; offset < total; offset += proto::kFlashChunkSize) {
    const std::size_t length = std::min(proto::kFlashChunkSize, total - offset);
    hid::OutReport chunk = sp::flashProtocol(static_cast<std::uint32_t>(offset), bytes.subspan(offset, length));
    co_await base_.sendData(std::move(chunk));
    notify(progress, "isWriting", offset + length, total);
  }
}

Awaitable<bool> SystemController::findKeyboardAgain() {
  // The connection monitor may be reopening the returning keyboard right now; what it reopens
  // would discard requests queued before it is done, so let it finish first.
  const int limitMs = base_.settings().transport.reconnectDelayMs + kReconnectGraceMs;
  for (int waited = 0; base_.hidService().isReconnecting() && waited < limitMs; waited += kPollMs) {
    co_await sleepMs(kPollMs);
  }
  const std::vector<hid::DeviceRecord> records = co_await base_.getDevices(true);
  if (records.empty()) co_return false;
  const std::string session = base_.id();
  auto it = std::find_if(records.begin(), records.end(), [&](const hid::DeviceRecord& r) { return r.id == session; });
  const hid::DeviceRecord& found = it != records.end() ? *it : records.front();
  // The connection monitor normally has reopened the returning keyboard already; without it (or
  // when its event was missed) open it here so the next request reaches it.
  const hid::HidHandlePtr& current = base_.hidService().device();
  if (!current || current != found.data || !current->opened()) {
    if (!base_.init(found.id)) co_return false;
  }
  co_return true;
}

namespace {

constexpr const char* kImageShape = "(image: bytes | base64, delays?: {toBootDelay, toAppDelay})";

Awaitable<json> callUpgrade(SystemController& c, json args, ProgressFn progress, Operation op) {
  if (!args.is_array() || args.empty()) badArguments(op, 0, "missing");
  proto::Bytes image = bytesFromJson(args[0], "upgrade: image");
  UpgradeDelays delays;
  if (args.size() > 1 && !args[1].is_null()) {
    if (!args[1].is_object()) badArguments(op, 1, "expected {toBootDelay, toAppDelay}");
    delays.toBootDelay = args[1].value("toBootDelay", delays.toBootDelay);
    delays.toAppDelay = args[1].value("toAppDelay", delays.toAppDelay);
    if (delays.toBootDelay < 0 || delays.toAppDelay < 0) badArguments(op, 1, "delays cannot be negative");
  }
  const std::optional<bool> found = co_await c.upgrade(std::move(image), std::move(progress), delays);
  co_return found ? json(*found) : json(nullptr);
}

Awaitable<json> callSwitch(SystemController& c, bool toBoot) {
  proto::Bytes reply;
  if (toBoot) {
    reply = co_await c.appToBoot();
  } else {
    reply = co_await c.bootToApp();
  }
  co_return bytesToJson(reply);
}

Awaitable<json> callState(SystemController& c) {
  co_return json{{"state", keyboardStateName(c.keyboardState())}, {"written", c.imageWritten()}};
}

Awaitable<json> callReset(SystemController& c) {
  c.resetUpgradeStatus();
  co_return nullptr;
}

}  // namespace

void SystemController::registerOperations(OperationRegistry& registry) {
  Operation upgradeOp{"upgrade", kImageShape, "true | null (keyboard not found after a switch)", {}};
  upgradeOp.call = [this, op = upgradeOp](const json& args, ProgressFn progress) {
    return callUpgrade(*this, args, std::move(progress), op);
  };
  upgradeOp.progress = true;
  registry.add(std::move(upgradeOp));
  registry.add({"appToBoot", "()", "reply bytes",
                [this](const json&, ProgressFn) { return callSwitch(*this, true); }});
  registry.add({"bootToApp", "()", "reply bytes",
                [this](const json&, ProgressFn) { return callSwitch(*this, false); }});
  registry.add({"resetUpgradeStatus", "()", "null", [this](const json&, ProgressFn) { return callReset(*this); }});
  // What the last update left behind: a page that lost sight of the keyboard after writing can tell
  // "written, waiting for the keyboard" from "failed".
  registry.add({"getUpgradeState", "()", "{state: \"application\" | \"bootLoader\" | \"unknown\", written: boolean}",
                [this](const json&, ProgressFn) { return callState(*this); }});
}

}  // namespace quorvex::sdk
