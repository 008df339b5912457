/*
 * Turns platform plug events into published JSON payloads. An arrival runs as a coroutine that
 * lets the bound reconnection callback finish before "connect" is published, so subscribers learn
 * its result; a departure is published at once. The upgrade flags choose the payload's type, while
 * the event name stays the same.
 */
#include "device/transport/connection_monitor.h"

#include <algorithm>
#include <string>

#include "util/log.h"

namespace quorvex::hid {

nlohmann::json handleJson(const HidHandlePtr& handle) {
  if (!handle) return nullptr;
  const auto& info = handle->info();
  nlohmann::json collections = nlohmann::json::array();
  for (const auto& c : info.collections) collections.push_back({{"usagePage", c.usagePage}, {"usage", c.usage}});
  return {{"id", handle->id()},
          {"vendorId", info.vendorId},
          {"productId", info.productId},
          {"productName", info.productName},
          {"collections", collections}};
}

ConnectionMonitor::ConnectionMonitor(const Executor& ex, HidService& service) : ex_(ex), service_(service) {}

ConnectionMonitor::~ConnectionMonitor() {
  *alive_ = false;
  // The installed listener captures this, so it must be replaced before the object goes away.
  if (hasMonitored_) service_.setPlatformListener({});
}

void ConnectionMonitor::bindToDeviceBase(MonitorBinding binding) { binding_ = std::move(binding); }

void ConnectionMonitor::startMonitoring() {
  shouldMonitor_ = true;
  if (hasMonitored_) return;
  hasMonitored_ = true;
  service_.setPlatformListener([this](HotplugKind kind, const HidHandlePtr& handle) {
    if (kind == HotplugKind::Arrived) {
      // The completion handler can run after the monitor is destroyed, so it owns a share of the
      // flag instead of reading it through this.
      auto alive = alive_;
      asio::co_spawn(ex_, onConnect(handle), [alive](std::exception_ptr e) {
        if (!e || !*alive) return;
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          logLine(std::string("Error handling a connect event: ") + ex.what());
        }
      });
    } else {
      onDisconnect(handle);
    }
  });
}

// Compares against the first bound usage only, but accepts any of the bound usage pages. Both must
// hold in the same collection: a usage found in one and a page found in another do not match.
bool ConnectionMonitor::matches(const HidHandlePtr& handle) const {
  if (!handle || binding_.usage.empty()) return false;
  const int usage = binding_.usage.front();
  const auto& pages = binding_.usagePage;
  const auto& cs = handle->info().collections;
  return std::any_of(cs.begin(), cs.end(), [&](const HidCollection& c) {
    return c.usage == usage && std::find(pages.begin(), pages.end(), c.usagePage) != pages.end();
  });
}

Awaitable<void> ConnectionMonitor::onConnect(HidHandlePtr handle) {
  auto alive = alive_;
  const bool matching = matches(handle);
  bool reconnect = false;
  if (matching) {
    // Stored before the reconnection runs, so device() names this handle even when reconnect ends
    // up false.
    device_ = handle;
    if (binding_.reconnection) {
      // Named, not a temporary: g++ 12 destroys temporaries of a conditional inside co_await twice.
      std::string currentId;
      if (binding_.currentId) currentId = binding_.currentId();
      reconnect = co_await binding_.reconnection(handle, std::move(currentId), isUpgrading_);
      // The monitor may have been destroyed during the wait; no member may be touched before this
      // check.
      if (!*alive) co_return;
    }
  }
  nlohmann::json payload{{"device", handleJson(handle)}};
  if (shouldMonitor_ && !isUpgrading_) {
    payload["type"] = "connect";
    if (matching) payload["reconnect"] = reconnect;
  } else if (matching) {
    // Reached by a matching device during an upgrade, and also after stopMonitoring(), which
    // leaves the listener installed.
    payload["type"] = "isUpgrading_connect";
    payload["reconnect"] = reconnect;
    payload["updateFail"] = isUpgradingAfterBoot_;
    // The flag is reported by one matching connect and then cleared. onDisconnect() reports it
    // without clearing, so it lasts through the unplug that comes before that connect.
    isUpgradingAfterBoot_ = false;
  } else {
    payload["type"] = "connect";
  }
  publish("connect", payload);
}

void ConnectionMonitor::onDisconnect(const HidHandlePtr& handle) {
  nlohmann::json payload{{"device", handleJson(handle)}};
  if (shouldMonitor_ && !isUpgrading_) {
    payload["type"] = "disconnect";
  } else if (matches(handle)) {
    payload["type"] = "isUpgrading_disconnect";
    payload["updateFail"] = isUpgradingAfterBoot_;
  } else {
    payload["type"] = "disconnect";
  }
  publish("disconnect", payload);
}

}  // namespace quorvex::hid
