#include "device/sdk/system_controller.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "device/protocol/device_protocol.h"
#include "device/protocol/system_protocol.h"
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::sdk {

namespace sp = proto::systemProtocol;
namespace dp = proto::deviceProtocol;

namespace {

constexpr int kReconnectGraceMs = 2000;
constexpr int kPollMs = 10;

// One progress record of the update; its step field is "updateStatus".
void notify(const ProgressSink& progress, const char* step, std::size_t current, std::size_t total) {
  report(progress, progressStep(step, current, total, "updateStatus"));
}

// "before" and "after" records of the steps around the switches.
void before(const ProgressSink& progress, const char* step, std::size_t total) { notify(progress, step, 0, total); }
void after(const ProgressSink& progress, const char* step, std::size_t total) { notify(progress, step, total, total); }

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

Awaitable<std::optional<bool>> SystemController::upgrade(proto::Bytes image, ProgressSink progress,
                                                         UpgradeDelays delays) {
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

Awaitable<std::optional<bool>> SystemController::runUpgrade(const proto::Bytes& image, const ProgressSink& progress,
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

Awaitable<void> SystemController::writeImage(const proto::Bytes& image, const ProgressSink& progress) {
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

}  // namespace quorvex::sdk
