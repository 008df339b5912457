#pragma once
// The device base: holds the HID service, serialises every command to the current keyboard
// through its queues, turns input reports into named events and relays plug events.
//
// Each device id has two queues, one for requests that take one reply and one for requests that
// take several. A new request waits while either queue of its device is flushing, and a queue
// that runs dry starts the other, so at most one request per device is in flight and requests are
// served in the order they were made. Every request ends: with its reply, with "timeout" after
// the transport's attempts, with the transport's failure, or with a cancellation when init() or
// reconnection() discards it.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/frame/report.h"
#include "device/transport/connection_monitor.h"
#include "device/transport/hid_service.h"
#include "util/asio.h"
#include "util/pending.h"

namespace quorvex::sdk {

using Task = std::function<Awaitable<void>()>;
// One report, a list of reports (only the first one's reply is handed back), or a task run in turn.
using Request = std::variant<hid::OutReport, std::vector<hid::OutReport>, Task>;
using EventHandler = std::function<void(const nlohmann::json&)>;

inline constexpr const char* kRequestDiscarded = "Request cancelled: the device was reopened";

struct DeviceBaseSettings {
  std::vector<hid::HidFilter> configs;
  std::vector<int> usage{hid::kVendorUsage};
  std::vector<int> uagePage{hid::kVendorUsagePageWired, hid::kVendorUsagePageReceiver};
  hid::TransportOptions transport;
};

class DeviceBase {
 public:
  DeviceBase(const Executor& ex, hid::HidBackend& backend, DeviceBaseSettings settings);
  ~DeviceBase();
  DeviceBase(const DeviceBase&) = delete;
  DeviceBase& operator=(const DeviceBase&) = delete;

  hid::HidService& hidService() { return hidService_; }
  hid::ConnectionMonitor& monitor() { return monitor_; }
  const Executor& executor() const { return ex_; }

  // Handlers of a table event are stored under its key, others under the name itself.
  // Throws "Handler must be a function" for an empty handler.
  hid::HandlerId on(std::string_view name, EventHandler handler);
  // Removes one handler, or with no id every handler of the name.
  void off(std::string_view name, std::optional<hid::HandlerId> id = std::nullopt);
  void emit(const std::string& key, const nlohmann::json& payload) { events_.publish(key, payload); }

  Awaitable<std::vector<hid::DeviceRecord>> getDevices(bool isUpgrading = false);
  std::optional<hid::DeviceRecord> init(const std::string& id);
  void closeDevice() { hidService_.closeDevice(); }
  Awaitable<bool> reconnection(hid::HidHandlePtr handle, std::string id, bool isUpgrading);

  // Queues a request; the reply bytes (64, or 60 for a device off the vendor pages). Fails with
  // "timeout" (plain) when nothing answered. `timeoutMs` 0 means the transport's default.
  Awaitable<proto::Bytes> sendData(Request request, int timeoutMs = 0);
  // Queues a request that takes `expectedResponses` replies; the replies that came (maybe none).
  Awaitable<std::vector<proto::Bytes>> sendDataAndWaitMultiple(Request request, int expectedResponses,
                                                               int timeoutMs = 0);
  // Sends the report and returns decode(reply).
  template <class Decode>
  auto sendProtocol(hid::OutReport report, Decode decode, int timeoutMs = 0)
      -> Awaitable<decltype(decode(proto::ByteView{}))> {
    Request request{std::move(report)};
    const proto::Bytes reply = co_await sendData(std::move(request), timeoutMs);
    co_return decode(proto::ByteView(reply));
  }
  // Writes one report at once, outside the queues, waiting for nothing.
  void sendDataNoResponse(proto::ByteView report) { hidService_.sendDataNoResponse(report); }
  void destroy() { monitor_.stopMonitoring(); }

  const std::string& id() const { return id_; }
  const std::string& lamp() const { return lamp_; }
  const std::vector<hid::DeviceRecord>& devices() const { return devices_; }
  const DeviceBaseSettings& settings() const { return settings_; }
  // Requests waiting or in flight for a device, both queues together.
  std::size_t pendingRequests(const std::string& id) const;
  // Requests waiting or in flight for every device.
  std::size_t pendingRequests() const;
  // Waits until every device's queues have run dry, so that a front end about to stop its loop
  // loses no write it handed over. Requests end in bounded time, so this does too; `limitMs`
  // (0: none) bounds it further. True when everything was served.
  Awaitable<bool> drain(long limitMs = 0);

 private:
  struct QueuedRequest;
  struct CommandQueue {
    bool isFlushing = false;
    std::deque<std::shared_ptr<QueuedRequest>> commandQueue;
    std::uint64_t generation = 0;
  };
  struct DeviceQueues {
    CommandQueue single;
    CommandQueue multiple;
  };

  Awaitable<std::vector<proto::Bytes>> enqueue(Request request, int timeoutMs, int expectedResponses, bool multiple);
  void startFlush(const std::string& id, bool multiple);
  // Serves the queue's requests in order; with `until`, stops once that request is served and
  // hands what is left to a new flusher.
  Awaitable<void> flush(std::string id, bool multiple, std::shared_ptr<QueuedRequest> until);
  Awaitable<void> serve(std::shared_ptr<QueuedRequest> request, bool multiple);
  void resetQueues(const std::string& id);
  void onInputReport(proto::ByteView report);

  Executor ex_;
  DeviceBaseSettings settings_;
  hid::HidService hidService_;
  hid::ConnectionMonitor monitor_;
  hid::EventHub<nlohmann::json> events_;
  std::vector<hid::DeviceRecord> devices_;
  std::string id_;
  std::map<std::string, DeviceQueues> globalCommandQueue_;
  std::string lamp_ = "SingleLighting";
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvex::sdk
