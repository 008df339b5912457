/*
 * Keeps a list of virtual keyboards and plays the host's side of them: listing and opening their
 * interfaces, announcing arrivals and departures, and running timed unplugs, restarts and
 * unsolicited reports. Plugging in and detaching each go through one helper that changes the
 * keyboard and then posts the hotplug events to the executor, so a handler never runs inside the
 * call that caused them. Delayed work goes through one timer helper. Timers and posted events
 * check that the backend still exists and is not shut down before touching it.
 */
#include "sim/virtual_backend.h"

#include <algorithm>
#include <stdexcept>

#include "device/protocol/codecs.h"
#include "sim/keyboard_model.h"
#include "util/errors.h"

namespace quorvex::sim {

// Runs `action` on the executor `ms` from now unless the backend is shut down or gone first.
template <class F>
void VirtualBackend::after(int ms, F action) {
  if (shutDown_) return;
  // The wait handler holds the timer as well, so it outlives its removal from the list, which
  // exists so that shutdown and the destructor can cancel what is pending.
  auto timer = std::make_shared<asio::steady_timer>(executor_, std::chrono::milliseconds(ms));
  timers_.push_back(timer);
  timer->async_wait([this, alive = std::weak_ptr<bool>(alive_), timer,
                     action = std::move(action)](const boost::system::error_code& ec) {
    // Cancelling can't recall a handler already queued with success, hence the further checks. The
    // weak pointer must be tested before `shutDown_`, which is a member of a backend that may be
    // gone.
    if (ec || alive.expired() || shutDown_) return;
    // Removed before the action runs, so nothing here touches the backend after an action that may
    // have ended it.
    std::erase(timers_, timer);
    action();
  });
}

VirtualBackend::VirtualBackend(Executor executor) : executor_(std::move(executor)) {}

VirtualBackend::~VirtualBackend() {
  for (const auto& timer : timers_) timer->cancel();
}

// An unknown model throws before anything is added. Keyboards are held by shared pointer, so the
// returned reference survives growth of the list. The restart hook is in place before the keyboard
// is announced.
VirtualKeyboard& VirtualBackend::plug(const VirtualKeyboardConfig& wanted) {
  const KeyboardModel* model = findModel(wanted.model);
  if (model == nullptr) {
    throw std::invalid_argument("unknown virtual keyboard model '" + wanted.model +
                                "' (known models: " + modelNames() + ")");
  }
  const int number = static_cast<int>(keyboards_.size()) + 1;
  keyboards_.push_back(std::make_shared<VirtualKeyboard>(executor_, *model, number, wanted.faults));
  VirtualKeyboard& keyboard = *keyboards_.back();
  keyboard.restartHook_ = [this](VirtualKeyboard& kb, std::uint8_t runMode) { restart(kb, runMode); };
  plugIn(keyboard);
  startFaults(keyboard);
  return keyboard;
}

void VirtualBackend::unplug(VirtualKeyboard& keyboard) {
  if (!keyboard.plugged()) return;
  detach(keyboard);
  const int replugMs = keyboard.faults().replugAfterMs;
  // A negative delay leaves the keyboard unplugged. The timer checks again because replug() may
  // have brought it back in the meantime.
  if (replugMs >= 0) {
    after(replugMs, [this, &keyboard] {
      if (!keyboard.plugged()) plugIn(keyboard);
    });
  }
}

void VirtualBackend::replug(VirtualKeyboard& keyboard) {
  if (keyboard.plugged()) detach(keyboard);
  plugIn(keyboard);
}

std::vector<VirtualKeyboard*> VirtualBackend::keyboards() {
  std::vector<VirtualKeyboard*> out;
  for (const auto& keyboard : keyboards_) out.push_back(keyboard.get());
  return out;
}

std::vector<hid::HidDeviceInfo> VirtualBackend::enumerate() {
  std::vector<hid::HidDeviceInfo> out;
  for (const auto& keyboard : keyboards_) {
    for (auto& info : keyboard->interfaces()) out.push_back(std::move(info));
  }
  return out;
}

std::unique_ptr<hid::HidConnection> VirtualBackend::open(const hid::HidDeviceInfo& info,
                                                         hid::InputHandler onInput,
                                                         hid::LostHandler onLost) {
  for (const auto& keyboard : keyboards_) {
    const auto interfaces = keyboard->interfaces();
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
      // The handlers are moved only on a match, which returns at once, so the loop never goes on
      // with emptied handlers.
      if (interfaces[i].path == info.path) return keyboard->connect(i, std::move(onInput), std::move(onLost));
    }
  }
  throw HidIoError("No such device: " + info.path);
}

void VirtualBackend::watchHotplug(hid::HotplugHandler handler) { hotplug_ = std::move(handler); }

void VirtualBackend::shutdown() {
  // Set first and not cleared here: from then on no new timer is started and no hotplug event is
  // posted or delivered.
  shutDown_ = true;
  for (const auto& timer : timers_) timer->cancel();
  timers_.clear();
}

void VirtualBackend::plugIn(VirtualKeyboard& keyboard) {
  keyboard.plugIn(nextPlugId_++);
  postEvents(hid::HotplugKind::Arrived, keyboard.interfaces());
}

void VirtualBackend::detach(VirtualKeyboard& keyboard) {
  // Taken before unplugging, so the Left events describe the interfaces as they were while plugged
  // in.
  auto infos = keyboard.interfaces();
  keyboard.unplug();
  postEvents(hid::HotplugKind::Left, std::move(infos));
}

void VirtualBackend::postEvents(hid::HotplugKind kind, std::vector<hid::HidDeviceInfo> infos) {
  if (shutDown_) return;
  asio::post(executor_, [this, alive = std::weak_ptr<bool>(alive_), kind, infos = std::move(infos)] {
    for (const auto& info : infos) {
      // Checked for every interface because the previous call of the handler may have shut down or
      // destroyed the backend. The handler used is the one set when the event runs, not when it
      // was posted.
      if (alive.expired() || shutDown_ || !hotplug_) return;
      const hid::HotplugHandler handler = hotplug_;  // the handler may replace itself
      handler(hid::HotplugEvent{kind, info});
    }
  });
}

// With a latency of 8 ms the keyboard leaves after 13 ms and returns `restartMs` later. The run
// mode changes between the two, so the Arrived events are built after the change. It uses detach
// rather than unplug(), which keeps the replug fault out of a restart.
void VirtualBackend::restart(VirtualKeyboard& keyboard, std::uint8_t runMode) {
  // The reply goes out after the keyboard's latency; leave a little after it.
  constexpr int kLeaveAfterReplyMs = 5;
  after(keyboard.latencyMs() + kLeaveAfterReplyMs, [this, &keyboard, runMode] {
    if (keyboard.plugged()) detach(keyboard);
    keyboard.identity_.runModeVersion = runMode;
    after(keyboard.faults().restartMs, [this, &keyboard] {
      if (!keyboard.plugged()) plugIn(keyboard);
    });
  });
}

// Called once from plug(), so delays count from then and a later replug doesn't schedule them
// again. The timed unplug goes through unplug(): with unplugAfterMs 100 and replugAfterMs 50 the
// keyboard leaves at about 100 ms, is back at about 150 ms and then stays.
void VirtualBackend::startFaults(VirtualKeyboard& keyboard) {
  const FaultOptions& faults = keyboard.faults();
  if (faults.unplugAfterMs >= 0) {
    after(faults.unplugAfterMs, [this, &keyboard] { unplug(keyboard); });
  }
  for (const auto& [ms, bytes] : faults.unsolicited) {
    // The report is built when the timer is set, not when it fires, and one copy goes to each
    // interface.
    after(ms, [&keyboard, report = proto::buildReport(bytes)] {
      for (std::size_t i = 0; i < keyboard.model().interfaces.size(); ++i) keyboard.sendUnsolicited(report, i);
    });
  }
}

}  // namespace quorvex::sim
