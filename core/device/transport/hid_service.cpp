/*
 * Tracks plugged HID interfaces, remembers which ones the user permitted, and runs the connection
 * to one current device. Listing reuses one handle per path; choosing a handle permits it, gives
 * it an id and stores a record, and connecting looks that record up by id. Opening a handle is
 * followed by a new HidDevice, which receives the handle's input and whose reports are republished
 * through inputReports_. Closing drops the HidDevice but keeps device_, so the same handle can be
 * opened again. Hot-plug events update the same handle map before the listener hears of them.
 */
#include "device/transport/hid_service.h"

#include <algorithm>

#include "util/errors.h"
#include "util/log.h"
#include "util/uuid.h"

namespace quorvex::hid {

nlohmann::json toJson(const DeviceRecord& r) {
  nlohmann::json collections = nlohmann::json::array();
  for (const auto& c : r.collections) collections.push_back({{"usagePage", c.usagePage}, {"usage", c.usage}});
  return {{"id", r.id},
          {"usage", r.usage},
          {"usagePage", r.usagePage},
          {"vendorId", r.vendorId},
          {"productId", r.productId},
          {"productName", r.productName},
          {"collections", collections}};
}

HidService::HidService(const Executor& ex, HidBackend& backend, HidServiceSettings settings)
    : ex_(ex), backend_(backend), settings_(std::move(settings)) {
  backend_.watchHotplug([this](const HotplugEvent& e) { onHotplug(e); });
}

HidService::~HidService() {
  // The registered handler captures `this`, so an empty one replaces it before the members are
  // destroyed.
  backend_.watchHotplug({});
  if (inputReportManager_) inputReportManager_->shutdown("Device closed");
  // Handles are shared and can outlive the service; clearing their sinks stops them delivering
  // input to it.
  for (auto& [path, handle] : handles_) handle->setInputSink({}, {});
}

std::string HidService::permissionKey(const HidDeviceInfo& info) {
  // Permission follows the keyboard across re-plugging (a new path), as the platform's does;
  // without a serial number it can only follow the path.
  const std::string who = info.serialNumber.empty() ? info.path : info.serialNumber;
  // The page keeps interfaces of one keyboard apart when their first collections differ. Vendor
  // 10, product 20, no collections, no serial number and path "p" give "10:20:-1:p".
  const int page = info.collections.empty() ? -1 : info.collections.front().usagePage;
  return std::to_string(info.vendorId) + ":" + std::to_string(info.productId) + ":" + std::to_string(page) + ":" + who;
}

std::vector<HidHandlePtr> HidService::platformHandles() {
  std::vector<HidDeviceInfo> infos;
  try {
    infos = backend_.enumerate();
  } catch (const std::exception& e) {
    // handles_ is still untouched here, so a failed listing marks nothing as gone.
    throw DeviceError(e.what());
  }
  std::map<std::string, HidHandlePtr> next;
  std::vector<HidHandlePtr> out;
  for (auto& info : infos) {
    auto it = handles_.find(info.path);
    // A known path keeps its handle, and with it the id and any open connection; the fresh info is
    // then used only for its path.
    HidHandlePtr handle = it != handles_.end() ? it->second : std::make_shared<HidHandle>(backend_, info);
    next[info.path] = handle;
    out.push_back(handle);
  }
  // Must run before handles_ is replaced, while the vanished handles can still be found. Marking
  // one gone makes a later open() of a closed handle throw, but does not close an open connection.
  for (auto& [path, handle] : handles_) {
    if (!next.contains(path)) handle->markGone();
  }
  handles_ = std::move(next);
  return out;
}

bool HidService::passesUsageFilter(const HidDeviceInfo& info) const {
  const auto& u = settings_.usage;
  const auto& p = settings_.usagePage;
  // One collection has to satisfy both lists. An empty list matches nothing, unlike a -1 in a
  // HidFilter.
  return std::any_of(info.collections.begin(), info.collections.end(), [&](const HidCollection& c) {
    return std::find(u.begin(), u.end(), c.usage) != u.end() && std::find(p.begin(), p.end(), c.usagePage) != p.end();
  });
}

std::vector<HidHandlePtr> HidService::getDevices() {
  std::vector<HidHandlePtr> out;
  for (auto& handle : platformHandles()) {
    if (permitted_.contains(permissionKey(handle->info())) && passesUsageFilter(handle->info())) out.push_back(handle);
  }
  return out;
}

DeviceRecord HidService::tag(const HidHandlePtr& handle, bool isUpgrading) {
  std::string id = handle->id();
  // An id, once given, is kept, so listing again updates the same record. While upgrading, an
  // untagged handle takes id_ and its record replaces the one stored under that id.
  if (id.empty()) id = isUpgrading ? id_ : randomUuidV4();
  handle->setId(id);
  return storeRecord(handle, id);
}

DeviceRecord HidService::storeRecord(const HidHandlePtr& handle, const std::string& id) {
  const auto& info = handle->info();
  DeviceRecord record{handle,
                      id,
                      settings_.usage.empty() ? -1 : settings_.usage.front(),
                      info.collections.empty() ? -1 : info.collections.front().usagePage,
                      info.vendorId,
                      info.productId,
                      info.productName,
                      info.collections};
  hidDevices_[id] = record;
  return record;
}

Awaitable<std::vector<DeviceRecord>> HidService::devices(bool isUpgrading) {
  auto handles = getDevices();
  if (handles.empty()) {
    try {
      co_await requestDevice();
    } catch (const std::exception& e) {
      logLine(std::string("requestDevice failed: ") + e.what());
      co_return std::vector<DeviceRecord>{};
    }
    // Listed again because requestDevice() has extended permitted_. The result is still empty when
    // the user chose nothing or the choice fails the usage filter.
    handles = getDevices();
  }
  std::vector<DeviceRecord> records;
  for (auto& handle : handles) records.push_back(tag(handle, isUpgrading));
  co_return records;
}

Awaitable<HidHandlePtr> HidService::requestDevice() {
  if (!chooser_) throw DeviceError("WebHID is not supported in this browser.");
  publishStatus(CONNECT_STATUS_WAITING);
  std::vector<HidHandlePtr> chosen;
  try {
    std::vector<HidHandlePtr> candidates;
    // Keyboards already permitted are not offered again: the chooser is for adding new ones.
    for (auto& handle : platformHandles()) {
      if (matchesAny(settings_.configs, handle->info()) && !permitted_.contains(permissionKey(handle->info())))
        candidates.push_back(handle);
    }
    chosen = co_await chooser_(std::move(candidates));
  } catch (...) {
    // Covers a failed listing as well as a failed chooser, so the status does not stay at WAITING.
    publishStatus(CONNECT_STATUS_INACTIVE);
    throw;
  }
  if (chosen.empty()) {
    publishStatus(CONNECT_STATUS_INACTIVE);
    co_return nullptr;
  }
  for (auto& handle : chosen) {
    permitted_.insert(permissionKey(handle->info()));
    // Tagging comes before the ACTIVE status below, because publishStatus() finds the current
    // device by its id in hidDevices_.
    tag(handle, false);
  }
  device_ = chosen.front();
  publishStatus(CONNECT_STATUS_ACTIVE);
  co_return device_;
}

void HidService::publishStatus(const std::string& status) {
  requestDeviceStatus_ = status;
  events_.publish("deviceStatus", {{"status", status}});
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [id, record] : hidDevices_) list.push_back(toJson(record));
  // Stays null when there is no current device or no record under its id.
  nlohmann::json current = nullptr;
  if (device_ && hidDevices_.contains(device_->id())) current = toJson(hidDevices_.at(device_->id()));
  events_.publish("deviceInfo", {{"status", status}, {"device", current}, {"deviceList", list}});
}

int HidService::deviceUsagePage() const {
  if (!device_ || device_->info().collections.empty()) return -1;
  return device_->info().collections.front().usagePage;
}

void HidService::startHidDevice() {
  // The previous HidDevice is shut down before the handle's sink is pointed at a new one.
  if (inputReportManager_) inputReportManager_->shutdown("Device closed");
  auto manager = HidDevice::create(ex_, device_, settings_.transport);
  // The sink holds the HidDevice weakly, so the handle does not keep a replaced one alive; input
  // arriving after its release is dropped.
  std::weak_ptr<HidDevice> weak = manager;
  device_->setInputSink(
      [weak](proto::ByteView bytes) {
        if (auto m = weak.lock()) m->onInputReport(bytes);
      },
      [weak](const std::string& reason) {
        if (auto m = weak.lock()) m->shutdown(reason);
      });
  // Every fresh HidDevice is subscribed: a new device object would otherwise stay unheard.
  manager->subscribe("inputReport", [this](const InputReportEvent& e) { inputReports_.publish("inputReport", e); });
  isInputReportListenerSetup_ = true;
  inputReportManager_ = std::move(manager);
}

std::optional<DeviceRecord> HidService::initAndConnectDevice(const std::string& id) {
  if (id.empty()) return std::nullopt;
  id_ = id;
  auto it = hidDevices_.find(id);
  if (it == hidDevices_.end()) return std::nullopt;
  // device_ is set before opening and stays set on failure, so open() can try the same device
  // again.
  device_ = it->second.data;
  try {
    if (!device_->opened()) device_->open();
    // Runs even when the handle was already open: the connection is kept, but it gets a fresh
    // HidDevice.
    startHidDevice();
    return it->second;
  } catch (const std::exception& e) {
    logLine(std::string("Failed to open device:") + e.what());
    return std::nullopt;
  }
}

bool HidService::open() {
  if (!device_) throw DeviceError("当前没有设备");
  try {
    device_->open();
    startHidDevice();
    return true;
  } catch (const std::exception& e) {
    logLine(std::string("Failed to open device:") + e.what());
    return false;
  }
}

Awaitable<std::vector<proto::Bytes>> HidService::sendData(std::vector<OutReport> reports, SendOptions options) {
  // The local copy keeps the HidDevice alive while this coroutine is suspended, even if
  // closeDevice() or startHidDevice() replaces the member meanwhile.
  auto manager = inputReportManager_;
  if (!manager) throw DeviceError("InputReportManager未初始化");
  co_return co_await manager->sendAndWait(std::move(reports), options);
}

void HidService::sendDataNoResponse(proto::ByteView report) {
  if (!inputReportManager_) throw DeviceError("InputReportManager未初始化");
  try {
    inputReportManager_->sendReport(report);
  } catch (const HidIoError& e) {
    // Translates the transport error, so callers see a failed write as the same type as a missing
    // device.
    throw DeviceError(e.what());
  }
}

void HidService::closeDevice() {
  if (!device_) return;
  if (inputReportManager_) {
    // Shut down before the handle closes. device_ is left in place because reconnection() and
    // open() work on it.
    inputReportManager_->shutdown("Device closed");
    inputReportManager_.reset();
  }
  isInputReportListenerSetup_ = false;
  try {
    device_->close();
  } catch (const std::exception& e) {
    logLine(std::string("Failed to close device:") + e.what());
  }
}

Awaitable<bool> HidService::reconnection(HidHandlePtr handle, std::string id, bool isUpgrading) {
  // The flag stays set across the delay below, so a second plug event in that time returns false
  // instead of closing and opening again.
  if (isReconnecting_) {
    logLine("Reconnection already in progress");
    co_return false;
  }
  isReconnecting_ = true;
  bool reopened = false;
  try {
    closeDevice();
    co_await sleepMs(settings_.transport.reconnectDelayMs);
    // Read after the delay, since other calls may have changed device_ while this coroutine slept.
    const std::string currentId = device_ ? device_->id() : std::string();
    if (currentId != id && handle && handle->id().empty() && !isUpgrading) {
      id = randomUuidV4();
      handle->setId(id);
    }
    // Only an upgrade switches to the handle passed in; otherwise the existing device_ is
    // reopened.
    if (isUpgrading && handle) device_ = handle;
    if (!device_) throw DeviceError("no current device");
    if (device_->id().empty()) device_->setId(id);
    storeRecord(device_, id);
    // closeDevice() ran before the delay, so an open handle here was opened by someone else
    // meanwhile. It is left alone and the result is false.
    if (device_->opened()) {
      logLine("Device already opened, skipping open");
    } else {
      device_->open();
      startHidDevice();
      logLine("Reconnection successful");
      reopened = true;
    }
  } catch (const std::exception& e) {
    logLine(std::string("Reconnection failed:") + e.what());
  }
  // Reached after success and after a caught exception alike, so a failed attempt does not block
  // the next one.
  isReconnecting_ = false;
  co_return reopened;
}

void HidService::onHotplug(const HotplugEvent& event) {
  HidHandlePtr handle;
  if (event.kind == HotplugKind::Arrived) {
    try {
      platformHandles();
    } catch (const std::exception& e) {
      logLine(std::string("Listing devices after a plug event failed: ") + e.what());
    }
    auto it = handles_.find(event.info.path);
    // When the listing failed or lacks this path, the listener still gets a handle, but one that
    // is not kept in handles_.
    handle = it != handles_.end() ? it->second : std::make_shared<HidHandle>(backend_, event.info);
  } else {
    auto it = handles_.find(event.info.path);
    if (it != handles_.end()) {
      handle = it->second;
      // Without this entry, a keyboard returning on the same path gets a new, untagged handle. Its
      // permission remains, since permitted_ is not touched.
      handles_.erase(it);
    } else {
      handle = std::make_shared<HidHandle>(backend_, event.info);
    }
    handle->markGone();
  }
  if (platformListener_) platformListener_(event.kind, handle);
}

}  // namespace quorvex::hid
