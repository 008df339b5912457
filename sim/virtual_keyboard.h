#pragma once
// One simulated physical keyboard: a model's firmware behind one or two HID interfaces that share
// its state, with the faults a test or demo asks for. Made and plugged by VirtualBackend.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/frame/report.h"
#include "device/transport/hid_backend.h"
#include "sim/keyboard_model.h"
#include "sim/virtual_keyboard_config.h"
#include "util/asio.h"

namespace quorvex::sim {

class ReplyChannel;
class VirtualConnection;

class VirtualKeyboard : public std::enable_shared_from_this<VirtualKeyboard> {
 public:
  // The replies to one output report of the handler's command group, in order; empty for none.
  using GroupHandler = std::function<std::vector<proto::Report>(VirtualKeyboard&, const proto::Report&)>;

  // `number` names the keyboard within its backend (serial number, paths). Starts unplugged, with
  // the firmware of every command group the model answers installed and the latency, silence and
  // drop count of `faults` applied.
  VirtualKeyboard(Executor executor, const KeyboardModel& model, int number, FaultOptions faults);
  ~VirtualKeyboard();
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  const KeyboardModel& model() const { return *model_; }
  int number() const { return number_; }
  // Per keyboard: the model's serial digits, '-', the keyboard's number.
  const std::string& serialNumber() const { return serial_; }
  // The faults it was plugged with (later setter calls do not change this record).
  const FaultOptions& faults() const { return faults_; }

  // Delay before each reply from now on; 0 delivers on the next turn of the executor.
  void setLatencyMs(int ms) { latencyMs_ = ms; }
  int latencyMs() const { return latencyMs_; }
  // A silent keyboard records what it is sent and answers nothing.
  void setSilent(bool silent) { silent_ = silent; }
  bool silent() const { return silent_; }
  // Drops the next `n` replies (in addition to any still to drop).
  void dropNextReplies(int n) { dropReplies_ += n; }
  int repliesToDrop() const { return dropReplies_; }

  // Sends `report` unasked to every open connection of that interface; nothing when unplugged.
  void sendUnsolicited(const proto::Report& report, std::size_t interfaceIndex = 0);

  // Every output report written to the keyboard, through any interface, in order.
  const std::vector<proto::Report>& received() const { return received_; }
  void clearReceived() { received_.clear(); }

  // Answers command group `group` (byte 0) with `handler` from now on; an empty handler removes
  // it. A group without handler gets no reply.
  void setGroupHandler(std::uint8_t group, GroupHandler handler);
  // The handler answering `group` now (empty when none does), e.g. to wrap it with a fault.
  GroupHandler groupHandler(std::uint8_t group) const;

  // The identity the Device group reports: the model's, with the run mode and application
  // version as firmware updates leave them.
  const DeviceIdentity& identity() const { return identity_; }
  bool inBootLoader() const { return identity_.runModeVersion == kBootLoaderRunMode; }
  void setAppVersion(const std::array<std::uint8_t, 4>& version) { identity_.appVersion = version; }
  // Restarts the keyboard into its boot loader (runMode 255) or its application (0): shortly after
  // the reply now being sent it leaves the bus, and it enumerates again under new paths the
  // fault option `restart` later. While the boot loader runs only the Device and firmware update
  // groups answer.
  void restartInto(std::uint8_t runMode);

  bool plugged() const { return plugged_; }
  // The interfaces as enumeration lists them: unique paths per plug-in; empty while unplugged.
  std::vector<hid::HidDeviceInfo> interfaces() const;
  // Connections opened and neither closed nor lost.
  std::size_t openConnectionCount() const;

 private:
  friend class VirtualBackend;
  friend class VirtualConnection;

  void plugIn(int plugId);
  void unplug();
  std::unique_ptr<hid::HidConnection> connect(std::size_t interfaceIndex, hid::InputHandler onInput,
                                              hid::LostHandler onLost);
  void handleWrite(ReplyChannel& from, const proto::Report& report);

  Executor executor_;
  const KeyboardModel* model_;
  int number_;
  std::string serial_;
  FaultOptions faults_;
  int latencyMs_ = 0;
  bool silent_ = false;
  int dropReplies_ = 0;
  bool plugged_ = false;
  int plugId_ = 0;
  std::vector<proto::Report> received_;
  std::map<std::uint8_t, GroupHandler> handlers_;
  std::vector<std::weak_ptr<ReplyChannel>> channels_;
  DeviceIdentity identity_;
  // Set by the backend that plugged the keyboard: carries out restartInto().
  std::function<void(VirtualKeyboard&, std::uint8_t runMode)> restartHook_;
};

}  // namespace quorvex::sim
