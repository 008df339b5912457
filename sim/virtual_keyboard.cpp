/*
 * Carries a written report from an open connection to the simulated firmware and its replies back.
 * VirtualConnection::write passes the report to handleWrite, which records it, runs the handler of
 * its command group and delivers the replies through the channel that wrote. Connections on all
 * interfaces share the handlers, the run mode and the fault counters. The connection owns its
 * channel and the keyboard lists it weakly, so either side may go first. plugIn must come before
 * connect, and unplug loses every listed channel.
 */
#include "sim/virtual_keyboard.h"

#include <algorithm>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/reply_channel.h"
#include "util/errors.h"

namespace quorvex::sim {

inline constexpr const char* kDisconnectedText = "Device disconnected";
inline constexpr const char* kClosedText = "Device closed";

// An open interface of a virtual keyboard. It keeps the keyboard only weakly: a connection that
// outlives its backend fails its writes instead of touching freed memory.
class VirtualConnection : public hid::HidConnection {
 public:
  VirtualConnection(std::weak_ptr<VirtualKeyboard> keyboard, std::shared_ptr<ReplyChannel> channel)
      : keyboard_(std::move(keyboard)), channel_(std::move(channel)) {}
  ~VirtualConnection() override { channel_->close(); }

  void write(std::span<const std::uint8_t> report) override {
    // Closed is tested before lost, so a connection that is both reports "Device closed".
    if (channel_->isClosed()) throw HidIoError(kClosedText);
    // The locked pointer also keeps the keyboard alive until handleWrite returns.
    const std::shared_ptr<VirtualKeyboard> keyboard = keyboard_.lock();
    if (channel_->isLost() || !keyboard) throw HidIoError(kDisconnectedText);
    keyboard->handleWrite(*channel_, proto::buildReport(report));
  }
  void close() override { channel_->close(); }

 private:
  std::weak_ptr<VirtualKeyboard> keyboard_;
  std::shared_ptr<ReplyChannel> channel_;
};

namespace {

// Joins the serial bytes as decimal numbers without padding: bytes 1, 2, 3 and number 2 give
// "123-2".
std::string serialFor(const KeyboardModel& model, int number) {
  std::string serial;
  for (std::uint8_t digit : model.info.sn) serial += std::to_string(digit);
  return serial + "-" + std::to_string(number);
}

}  // namespace

// The fault settings are read from faults_, since the parameter has been moved from; faults_ must
// therefore stay declared before them in the class. The model is kept by pointer and must outlive
// the keyboard. Firmware goes in last, when the model and identity it may ask for are set.
VirtualKeyboard::VirtualKeyboard(Executor executor, const KeyboardModel& model, int number, FaultOptions faults)
    : executor_(std::move(executor)),
      model_(&model),
      number_(number),
      serial_(serialFor(model, number)),
      faults_(std::move(faults)),
      latencyMs_(faults_.latencyMs),
      silent_(faults_.silent),
      dropReplies_(faults_.dropReplies),
      identity_(model.info) {
  installFirmware(*this);
}

void VirtualKeyboard::restartInto(std::uint8_t runMode) {
  if (restartHook_) restartHook_(*this, runMode);
}

VirtualKeyboard::~VirtualKeyboard() {
  for (const auto& weak : channels_) {
    if (const auto channel = weak.lock()) channel->abandon();
  }
}

// Erasing instead of storing an empty handler matters: handleWrite calls what it finds without
// testing it, and an empty std::function throws.
void VirtualKeyboard::setGroupHandler(std::uint8_t group, GroupHandler handler) {
  if (handler) {
    handlers_[group] = std::move(handler);
  } else {
    handlers_.erase(group);
  }
}

// Returns a copy, so a wrapper built around it can be installed for the same group without calling
// itself.
VirtualKeyboard::GroupHandler VirtualKeyboard::groupHandler(std::uint8_t group) const {
  const auto found = handlers_.find(group);
  return found == handlers_.end() ? GroupHandler{} : found->second;
}

std::vector<hid::HidDeviceInfo> VirtualKeyboard::interfaces() const {
  std::vector<hid::HidDeviceInfo> out;
  if (!plugged_) return out;
  for (std::size_t i = 0; i < model_->interfaces.size(); ++i) {
    const HidInterface& hidInterface = model_->interfaces[i];
    hid::HidDeviceInfo info;
    // Plug-in 3, interface 1 gives "virtual:3/1".
    info.path = "virtual:" + std::to_string(plugId_) + "/" + std::to_string(i);
    info.vendorId = model_->vendorId;
    info.productId = model_->productId;
    info.productName = model_->productName;
    info.serialNumber = serial_;
    info.collections = {{hidInterface.usagePage, hidInterface.usage}};
    out.push_back(std::move(info));
  }
  return out;
}

std::size_t VirtualKeyboard::openConnectionCount() const {
  return static_cast<std::size_t>(std::count_if(channels_.begin(), channels_.end(), [](const auto& weak) {
    const auto channel = weak.lock();
    return channel && channel->isOpen();
  }));
}

// Goes straight to the channels with no delay, so latency, silence and the drop count do not
// apply.
void VirtualKeyboard::sendUnsolicited(const proto::Report& report, std::size_t interfaceIndex) {
  if (!plugged_) return;
  for (const auto& weak : channels_) {
    const auto channel = weak.lock();
    if (channel && channel->interfaceIndex() == interfaceIndex) channel->deliver(report, 0);
  }
}

void VirtualKeyboard::plugIn(int plugId) {
  plugged_ = true;
  plugId_ = plugId;
}

void VirtualKeyboard::unplug() {
  plugged_ = false;
  for (const auto& weak : channels_) {
    if (const auto channel = weak.lock()) channel->markLost(kDisconnectedText);
  }
  // Lost channels are not revived by a later plugIn; the host has to connect again.
  channels_.clear();
}

std::unique_ptr<hid::HidConnection> VirtualKeyboard::connect(std::size_t interfaceIndex,
                                                            hid::InputHandler onInput,
                                                            hid::LostHandler onLost) {
  if (!plugged_ || interfaceIndex >= model_->interfaces.size()) throw HidIoError(kDisconnectedText);
  // Forgets closed and destroyed channels here, or the list would grow with each reopening.
  std::erase_if(channels_, [](const auto& weak) {
    const auto channel = weak.lock();
    return !channel || !channel->isOpen();
  });
  auto channel = std::make_shared<ReplyChannel>(executor_, interfaceIndex, std::move(onInput), std::move(onLost));
  channels_.push_back(channel);
  // The keyboard must be owned by a shared_ptr, otherwise this weak pointer is empty and every
  // write fails as disconnected.
  return std::make_unique<VirtualConnection>(weak_from_this(), std::move(channel));
}

void VirtualKeyboard::handleWrite(ReplyChannel& from, const proto::Report& report) {
  // Recorded before any filter, so unanswered reports show up in received() too.
  received_.push_back(report);
  const std::uint8_t group = report[proto::kGroupByte];
  if (inBootLoader() && group != proto::byteOf(proto::CommandGroup::Device) &&
      group != proto::byteOf(proto::CommandGroup::FirmwareUpgrade)) {
    return;  // the boot loader knows nothing else
  }
  const auto it = handlers_.find(group);
  if (it == handlers_.end()) return;
  const GroupHandler handler = it->second;  // the handler may replace itself
  for (const proto::Report& reply : handler(*this, report)) {
    // The handler has already run, so its state changes stand even when the reply is lost. Silence
    // is tested first and uses up no drops. With one drop left and two replies, the first is
    // discarded and the second delivered.
    if (silent_) continue;
    if (dropReplies_ > 0) {
      --dropReplies_;
      continue;
    }
    from.deliver(reply, latencyMs_);
  }
}

}  // namespace quorvex::sim
