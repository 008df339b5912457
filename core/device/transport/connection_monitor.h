#pragma once
// Watches plug and unplug events of the platform and reports them as "connect" and "disconnect"
// (relayed by the device base as "usbChange"). A matching keyboard that is plugged in makes the
// device base reconnect first. In upgrade mode (during a firmware update) the events carry the
// "isUpgrading_" types and the update-failure flag.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/transport/event_hub.h"
#include "device/transport/hid_handle.h"
#include "device/transport/hid_service.h"
#include "util/asio.h"

namespace quorvex::hid {

// What the monitor needs of the device base it is bound to.
struct MonitorBinding {
  std::vector<int> usage;
  std::vector<int> usagePage;
  std::function<std::string()> currentId;
  std::function<Awaitable<bool>(HidHandlePtr handle, std::string id, bool isUpgrading)> reconnection;
};

nlohmann::json handleJson(const HidHandlePtr& handle);

class ConnectionMonitor : public EventHub<nlohmann::json> {
 public:
  ConnectionMonitor(const Executor& ex, HidService& service);
  ~ConnectionMonitor();

  void bindToDeviceBase(MonitorBinding binding);
  void startMonitoring();
  void stopMonitoring() { shouldMonitor_ = false; }
  void setUpgrading(bool flag) { isUpgrading_ = flag; }
  void setUpgradingAfterBoot(bool flag) { isUpgradingAfterBoot_ = flag; }

  bool shouldMonitor() const { return shouldMonitor_; }
  bool isUpgrading() const { return isUpgrading_; }
  bool isUpgradingAfterBoot() const { return isUpgradingAfterBoot_; }
  // The last matching device that connected.
  const HidHandlePtr& device() const { return device_; }
  bool matches(const HidHandlePtr& handle) const;

 private:
  Awaitable<void> onConnect(HidHandlePtr handle);
  void onDisconnect(const HidHandlePtr& handle);

  Executor ex_;
  HidService& service_;
  MonitorBinding binding_;
  bool shouldMonitor_ = false;
  bool hasMonitored_ = false;
  bool isUpgrading_ = false;
  bool isUpgradingAfterBoot_ = false;
  HidHandlePtr device_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvex::hid
