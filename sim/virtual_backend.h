#pragma once
// The HID backend of virtual keyboards: keyboards simulated in process, plugged, unplugged and
// re-enumerated on demand or on a fault schedule. Like every backend it makes all its callbacks
// (input reports, lost connections, hot-plug events) on the executor it was given, never inline.
#include <memory>
#include <vector>

#include "device/transport/hid_backend.h"
#include "sim/virtual_keyboard.h"
#include "sim/virtual_keyboard_config.h"
#include "util/asio.h"

namespace quorvex::sim {

class VirtualBackend : public hid::HidBackend {
 public:
  explicit VirtualBackend(Executor executor);
  ~VirtualBackend() override;
  VirtualBackend(const VirtualBackend&) = delete;
  VirtualBackend& operator=(const VirtualBackend&) = delete;

  // Makes a keyboard of the requested model and plugs it in: it appears in enumerate() at once and
  // an Arrived event per interface follows. Starts its timed faults (unplug, unsolicited
  // reports to every interface). Throws std::invalid_argument for an unknown model. The keyboard
  // lives as long as the backend.
  VirtualKeyboard& plug(const VirtualKeyboardConfig& wanted);
  // Unplugs it: gone from enumerate(), a Left event per interface, every open connection gets
  // onLost("Device disconnected") once and fails its writes with HidIoError. With the fault
  // replug=MS it comes back that long afterwards. Nothing when already unplugged.
  void unplug(VirtualKeyboard& keyboard);
  // Plugs it in again under new paths, as a real re-enumeration does (unplugging it first when
  // it is plugged in); Arrived events follow.
  void replug(VirtualKeyboard& keyboard);
  // Every keyboard made by plug(), plugged in or not, in the order made.
  std::vector<VirtualKeyboard*> keyboards();

  std::vector<hid::HidDeviceInfo> enumerate() override;
  // Throws HidIoError when no plugged-in interface has that path.
  std::unique_ptr<hid::HidConnection> open(const hid::HidDeviceInfo& info, hid::InputHandler onInput,
                                           hid::LostHandler onLost) override;
  void watchHotplug(hid::HotplugHandler handler) override;
  // Stops hot-plug events and cancels the timed faults; open connections keep working.
  void shutdown() override;

 private:
  void plugIn(VirtualKeyboard& keyboard);
  void detach(VirtualKeyboard& keyboard);
  void postEvents(hid::HotplugKind kind, std::vector<hid::HidDeviceInfo> infos);
  void startFaults(VirtualKeyboard& keyboard);
  // Leaves the bus once the reply in flight is delivered, then enumerates again in `runMode`.
  void restart(VirtualKeyboard& keyboard, std::uint8_t runMode);
  template <class F>
  void after(int ms, F action);

  Executor executor_;
  std::vector<std::shared_ptr<VirtualKeyboard>> keyboards_;
  hid::HotplugHandler hotplug_;
  bool shutDown_ = false;
  int nextPlugId_ = 1;
  std::vector<std::shared_ptr<asio::steady_timer>> timers_;
  // Expires with the backend; work it posted checks it before touching the backend.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvex::sim
