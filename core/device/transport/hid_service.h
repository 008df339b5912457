#pragma once
// The single manager of permitted keyboards: chooser filters, permission, listing, open and
// close, reconnection and connection status. It also keeps the platform's view of the plugged
// interfaces (one handle per interface while it stays plugged in).
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/transport/event_hub.h"
#include "device/transport/hid_backend.h"
#include "device/transport/hid_device.h"
#include "device/transport/hid_filters.h"
#include "device/transport/hid_handle.h"
#include "util/asio.h"

namespace quorvex::hid {

inline constexpr const char* CONNECT_STATUS_ACTIVE = "ACTIVE";
inline constexpr const char* CONNECT_STATUS_WAITING = "WAITING";
inline constexpr const char* CONNECT_STATUS_INACTIVE = "INACTIVE";

// The service's record of one permitted device.
struct DeviceRecord {
  HidHandlePtr data;
  std::string id;
  int usage = -1;
  int usagePage = -1;
  int vendorId = -1;
  int productId = -1;
  std::string productName;
  std::vector<HidCollection> collections;
};
nlohmann::json toJson(const DeviceRecord& record);

struct HidServiceSettings {
  std::vector<HidFilter> configs;            // chooser filters
  std::vector<int> usage{kVendorUsage};      // usage filter
  std::vector<int> usagePage{kVendorUsagePageWired, kVendorUsagePageReceiver};
  TransportOptions transport;
};

// Asks the user which of the candidate interfaces (those matching the chooser filters) to
// permit. Returns the chosen ones, or none when the user chose nothing; throws DeviceError when
// the chooser itself fails.
using DeviceChooser = std::function<Awaitable<std::vector<HidHandlePtr>>(std::vector<HidHandlePtr> candidates)>;

// Plug and unplug of one interface, after the service updated its handles.
using PlatformListener = std::function<void(HotplugKind kind, const HidHandlePtr& handle)>;

class HidService {
 public:
  HidService(const Executor& ex, HidBackend& backend, HidServiceSettings settings);
  ~HidService();
  HidService(const HidService&) = delete;
  HidService& operator=(const HidService&) = delete;

  void setChooser(DeviceChooser chooser) { chooser_ = std::move(chooser); }
  void setPlatformListener(PlatformListener listener) { platformListener_ = std::move(listener); }

  // Records of the permitted devices that pass the usage filter, asking for permission first
  // when there are none. With `isUpgrading`, handles without an id take the current id.
  // Throws DeviceError when listing fails.
  Awaitable<std::vector<DeviceRecord>> devices(bool isUpgrading = false);
  // Opens the chooser with the matching keyboards not yet permitted. The first chosen handle
  // becomes the current device and is returned; null when the user chose nothing.
  Awaitable<HidHandlePtr> requestDevice();
  // Permitted handles that pass the usage filter, in the platform's order.
  std::vector<HidHandlePtr> getDevices();
  // Makes the device current and opens it; its record, or nothing.
  std::optional<DeviceRecord> initAndConnectDevice(const std::string& id);
  // Opens the current device: true, or false when opening failed. Throws "当前没有设备" without one.
  bool open();
  // Sends through the current device (see HidDevice::sendAndWait). Throws
  // "InputReportManager未初始化" when no device is open.
  Awaitable<std::vector<proto::Bytes>> sendData(std::vector<OutReport> reports, SendOptions options);
  // Writes one report at once, outside any queue and without waiting for a reply.
  void sendDataNoResponse(proto::ByteView report);
  // Closes and reopens after a plug event; true when the device was reopened.
  Awaitable<bool> reconnection(HidHandlePtr handle, std::string id, bool isUpgrading);
  void closeDevice();

  HandlerId on(const std::string& event, EventHub<nlohmann::json>::Handler handler) {
    return events_.subscribe(event, std::move(handler));
  }
  void off(const std::string& event, HandlerId id) { events_.unsubscribe(event, id); }
  // "inputReport" events of the current device.
  EventHub<InputReportEvent>& inputReports() { return inputReports_; }

  const std::string& requestDeviceStatus() const { return requestDeviceStatus_; }
  const std::map<std::string, DeviceRecord>& hidDevices() const { return hidDevices_; }
  const HidHandlePtr& device() const { return device_; }
  const std::string& id() const { return id_; }
  const HidDevicePtr& inputReportManager() const { return inputReportManager_; }
  bool isReconnecting() const { return isReconnecting_; }
  int deviceUsagePage() const;
  const HidServiceSettings& settings() const { return settings_; }
  const TransportOptions& transportOptions() const { return settings_.transport; }

  // Every plugged interface, refreshed from the backend.
  std::vector<HidHandlePtr> platformHandles();
  bool passesUsageFilter(const HidDeviceInfo& info) const;

 private:
  DeviceRecord tag(const HidHandlePtr& handle, bool isUpgrading);
  DeviceRecord storeRecord(const HidHandlePtr& handle, const std::string& id);
  void publishStatus(const std::string& status);
  void startHidDevice();
  void onHotplug(const HotplugEvent& event);
  static std::string permissionKey(const HidDeviceInfo& info);

  Executor ex_;
  HidBackend& backend_;
  HidServiceSettings settings_;
  DeviceChooser chooser_;
  PlatformListener platformListener_;
  std::map<std::string, HidHandlePtr> handles_;  // by backend path
  std::set<std::string> permitted_;
  std::string requestDeviceStatus_ = CONNECT_STATUS_INACTIVE;
  std::map<std::string, DeviceRecord> hidDevices_;
  HidHandlePtr device_;
  std::string id_;
  HidDevicePtr inputReportManager_;
  bool isReconnecting_ = false;
  bool isInputReportListenerSetup_ = false;
  EventHub<nlohmann::json> events_;
  EventHub<InputReportEvent> inputReports_;
};

}  // namespace quorvex::hid
