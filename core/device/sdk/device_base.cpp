/*
 * Runs requests to a keyboard one after another and publishes its input reports and plug changes
 * as named events. A request enters one of two queues of the current device id; flush takes it
 * from the front, serve hands it to the HID service, and its Pending result wakes the caller.
 * Opening or reopening a device empties its queues and raises their generation, which tells a
 * flusher still suspended that the queue is no longer its own. Coroutines that outlive a wait keep
 * a copy of the alive flag to learn whether the object still exists.
 */
#include "device/sdk/device_base.h"

#include "device/sdk/event_table.h"
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::sdk {

// Shared by the queue, the flusher and the waiting caller, so the result stays valid after the
// entry leaves the queue.
struct DeviceBase::QueuedRequest {
  QueuedRequest(const Executor& ex, Request a, int t, int expected)
      : args(std::move(a)), timeoutMs(t), sendTime(hid::Clock::now()), expectedResponses(expected), result(ex) {}
  Request args;
  int timeoutMs;
  // Taken when the request is queued, so time spent waiting behind others is included.
  hid::Clock::time_point sendTime;
  int expectedResponses;
  Pending<std::vector<proto::Bytes>> result;
};

namespace {
hid::HidServiceSettings serviceSettings(const DeviceBaseSettings& s) {
  return {s.configs, s.usage, s.uagePage, s.transport};
}
bool onVendorPage(int usagePage) {
  return usagePage == hid::kVendorUsagePageWired || usagePage == hid::kVendorUsagePageReceiver;
}
}  // namespace

DeviceBase::DeviceBase(const Executor& ex, hid::HidBackend& backend, DeviceBaseSettings settings)
    : ex_(ex), settings_(std::move(settings)), hidService_(ex, backend, serviceSettings(settings_)),
      monitor_(ex, hidService_) {
  // The handlers are attached before startMonitoring at the end, so the monitor's first event
  // already finds them. hidService_ is built from settings_ rather than the moved-from parameter,
  // which relies on settings_ being declared before it.
  hidService_.on("deviceStatus", [this](const nlohmann::json& p) { emit("deviceStatus", p); });
  hidService_.on("deviceInfo", [this](const nlohmann::json& p) { emit("deviceInfo", p); });
  hidService_.inputReports().subscribe("inputReport",
                                       [this](const hid::InputReportEvent& e) { onInputReport(e.data); });
  // The id is passed as a function because init can change it later.
  monitor_.bindToDeviceBase({settings_.usage, settings_.uagePage, [this] { return id_; },
                 [this](hid::HidHandlePtr h, std::string id, bool up) { return reconnection(std::move(h), std::move(id), up); }});
  monitor_.subscribe("connect", [this](const nlohmann::json& p) { emit(SdkEvent::USBCHANGE, p); });
  monitor_.subscribe("disconnect", [this](const nlohmann::json& p) { emit(SdkEvent::USBCHANGE, p); });
  monitor_.startMonitoring();
}

// The alive flag drops first, so a flusher resumed later leaves before touching the queues.
// Monitoring then stops, waiting callers are failed, and the device is closed last.
DeviceBase::~DeviceBase() {
  *alive_ = false;
  destroy();
  for (auto& [id, queues] : globalCommandQueue_) {
    for (CommandQueue* q : {&queues.single, &queues.multiple}) {
      // The request in flight is still at the front of its queue, so its caller is released as
      // well.
      for (auto& r : q->commandQueue) r->result.reject(std::make_exception_ptr(DeviceError("Device closed")));
    }
  }
  hidService_.closeDevice();
}

hid::HandlerId DeviceBase::on(std::string_view name, EventHandler handler) {
  // The name is mapped to its table key, the one onInputReport emits under; off must map it the
  // same way to find the handler.
  return events_.subscribe(eventKeyForName(name), std::move(handler));
}

void DeviceBase::off(std::string_view name, std::optional<hid::HandlerId> id) {
  const std::string key = eventKeyForName(name);
  if (id) {
    events_.unsubscribe(key, *id);
  } else {
    events_.unsubscribeAll(key);
  }
}

Awaitable<std::vector<hid::DeviceRecord>> DeviceBase::getDevices(bool isUpgrading) {
  devices_ = co_await hidService_.devices(isUpgrading);
  co_return devices_;
}

std::optional<hid::DeviceRecord> DeviceBase::init(const std::string& id) {
  // The id is set first, so new requests go to this device's queues. Only those are reset; queues
  // kept under another id stay as they are.
  id_ = id;
  resetQueues(id);
  return hidService_.initAndConnectDevice(id);
}

Awaitable<bool> DeviceBase::reconnection(hid::HidHandlePtr handle, std::string id, bool isUpgrading) {
  auto alive = alive_;
  const bool reopened = co_await hidService_.reconnection(std::move(handle), std::move(id), isUpgrading);
  // Runs whether or not reopening succeeded, and uses id_ because `id` was moved away above.
  if (*alive) resetQueues(id_);
  co_return reopened;
}

void DeviceBase::resetQueues(const std::string& id) {
  auto& queues = globalCommandQueue_[id];
  for (CommandQueue* q : {&queues.single, &queues.multiple}) {
    // The entries are taken out before any is rejected, so a caller that answers the rejection
    // with a new request adds it to the clean queue and not to the list being walked.
    auto discarded = std::move(q->commandQueue);
    q->commandQueue.clear();
    q->isFlushing = false;
    // A flusher suspended in serve compares this number on waking. Without the change it would pop
    // the front entry, which could by then be a newer request.
    ++q->generation;
    for (auto& r : discarded) r->result.reject(std::make_exception_ptr(DeviceError(kRequestDiscarded)));
  }
}

std::size_t DeviceBase::pendingRequests(const std::string& id) const {
  // Looks up with find, as operator[] would add an entry for an unknown id.
  auto it = globalCommandQueue_.find(id);
  if (it == globalCommandQueue_.end()) return 0;
  return it->second.single.commandQueue.size() + it->second.multiple.commandQueue.size();
}

std::size_t DeviceBase::pendingRequests() const {
  std::size_t n = 0;
  for (const auto& [id, queues] : globalCommandQueue_) n += queues.single.commandQueue.size() + queues.multiple.commandQueue.size();
  return n;
}

Awaitable<bool> DeviceBase::drain(long limitMs) {
  constexpr long kPollMs = 5;
  auto alive = alive_;
  const auto deadline = hid::Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    // Writes handed over by spawned coroutines reach a queue one turn of the loop later, so the
    // queues count as empty only when they still are after a turn.
    co_await asio::post(ex_, asio::use_awaitable);
    if (!*alive) co_return false;
    // Tested before the deadline, so work that finishes just as time runs out still counts as
    // served.
    if (pendingRequests() == 0) co_return true;
    // With a limit of 0 this test is skipped. The limit is checked once per round, so the wait can
    // overrun it by about one poll interval.
    if (limitMs > 0 && hid::Clock::now() >= deadline) co_return false;
    co_await sleepMs(kPollMs);
  }
}

Awaitable<proto::Bytes> DeviceBase::sendData(Request request, int timeoutMs) {
  auto replies = co_await enqueue(std::move(request), timeoutMs, 1, false);
  // An empty list means the request was a task, which has no reply; a timeout arrives as an
  // exception instead.
  co_return replies.empty() ? proto::Bytes{} : std::move(replies.front());
}

Awaitable<std::vector<proto::Bytes>> DeviceBase::sendDataAndWaitMultiple(Request request, int expectedResponses,
                                                                         int timeoutMs) {
  co_return co_await enqueue(std::move(request), timeoutMs, expectedResponses, true);
}

Awaitable<std::vector<proto::Bytes>> DeviceBase::enqueue(Request request, int timeoutMs, int expectedResponses,
                                                         bool multiple) {
  const int timeout = timeoutMs > 0 ? timeoutMs : settings_.transport.replyTimeoutMs;
  auto queued = std::make_shared<QueuedRequest>(ex_, std::move(request), timeout, expectedResponses);
  // Copied because id_ may change while this coroutine is suspended.
  const std::string id = id_;
  auto& queues = globalCommandQueue_[id];
  (multiple ? queues.multiple : queues.single).commandQueue.push_back(queued);
  // Both flags are checked, and the chosen one is set with no suspension in between, so another
  // coroutine on the loop cannot start a second flusher.
  if (!queues.single.isFlushing && !queues.multiple.isFlushing) {
    // Nothing in flight: this coroutine serves its own request at once (the common case of one
    // request at a time costs no extra coroutine) and leaves anything queued meanwhile to a
    // flusher of its own.
    (multiple ? queues.multiple : queues.single).isFlushing = true;
    co_await flush(id, multiple, queued);
  }
  // serve stores failures in the result, so they are thrown to the caller here and not from flush.
  co_return co_await queued->result.wait();
}

void DeviceBase::startFlush(const std::string& id, bool multiple) {
  // The flag goes up before the coroutine is spawned, so a request made before it starts to run
  // sees the queue as busy.
  auto& queues = globalCommandQueue_[id];
  (multiple ? queues.multiple : queues.single).isFlushing = true;
  asio::co_spawn(ex_, flush(id, multiple, nullptr), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      logLine(std::string("Command queue stopped: ") + ex.what());
    }
  });
}

Awaitable<void> DeviceBase::flush(std::string id, bool multiple, std::shared_ptr<QueuedRequest> until) {
  auto alive = alive_;
  // This reference is held across suspensions. That works because std::map never moves its nodes
  // and entries are not erased from this map.
  CommandQueue& q = multiple ? globalCommandQueue_[id].multiple : globalCommandQueue_[id].single;
  const auto generation = q.generation;
  while (!q.commandQueue.empty() && q.isFlushing) {
    // A copy of the pointer, since a reset during serve empties the queue.
    auto request = q.commandQueue.front();
    co_await serve(request, multiple);
    // A reset (init, reconnection) or our end discarded this queue; it belongs to others now.
    if (!*alive || q.generation != generation) co_return;
    // Popped only after serving, which keeps the request in flight counted by pendingRequests and
    // drain.
    q.commandQueue.pop_front();
    // A null `until` matches no entry, so a flusher from startFlush runs until the queue is empty.
    // When the caller's request was the last one, the loop ends normally and the other queue gets
    // its turn below.
    if (request == until && !q.commandQueue.empty()) {
      // The caller's own request is done; the rest is served without holding the caller back.
      startFlush(id, multiple);
      co_return;
    }
  }
  q.isFlushing = false;
  CommandQueue& other = multiple ? globalCommandQueue_[id].single : globalCommandQueue_[id].multiple;
  // The other queue waits until this one is empty. With A and B in the single queue and M queued
  // between them in the multiple one, the order is A, B, M.
  if (!other.commandQueue.empty() && !other.isFlushing) startFlush(id, !multiple);
}

Awaitable<void> DeviceBase::serve(std::shared_ptr<QueuedRequest> request, bool multiple) {
  auto alive = alive_;
  try {
    // A task holds the queue until it returns, so it must not await sendData for the same device:
    // that request would wait behind the task itself.
    if (auto* task = std::get_if<Task>(&request->args)) {
      co_await (*task)();
      request->result.resolve({});
      co_return;
    }
    std::vector<hid::OutReport> reports;
    if (auto* one = std::get_if<hid::OutReport>(&request->args)) {
      reports.push_back(*one);
    } else {
      reports = std::get<std::vector<hid::OutReport>>(request->args);
    }
    // Off the vendor pages the report carries a header of four bytes before the group byte, so
    // no reply can be matched by its group; any report is taken, and the header is cut off.
    const bool vendorPage = onVendorPage(hidService_.deviceUsagePage());
    if (!vendorPage) {
      for (auto& r : reports) r.match = hid::ReplyMatch::any();
    }
    hid::SendOptions options{multiple ? request->expectedResponses : 1, request->timeoutMs, request->sendTime};
    auto replies = co_await hidService_.sendData(std::move(reports), options);
    // The destructor has already rejected this request, so there is nothing left to settle.
    if (!*alive) co_return;
    if (!vendorPage) {
      // The minimum covers short replies: 64 bytes become 60, and 3 bytes become an empty reply.
      for (auto& r : replies) r.erase(r.begin(), r.begin() + static_cast<long>(std::min<std::size_t>(4, r.size())));
    }
    if (multiple) {
      request->result.resolve(std::move(replies));
    } else if (replies.empty()) {
      // Silence is an error only for a single-reply request; the multiple branch hands back an
      // empty list.
      request->result.reject(std::make_exception_ptr(timeoutError()));
    } else {
      // A list of reports can bring several replies, but sendData promises just the first.
      replies.resize(1);
      request->result.resolve(std::move(replies));
    }
  } catch (...) {
    // Failures of the transport or of a task end in this request's result and do not escape into
    // flush, so the next request is still served.
    request->result.reject(std::current_exception());
  }
}

void DeviceBase::onInputReport(proto::ByteView report) {
  // Runs before the group filter, so lamp_ is updated even if the group has no events, and a
  // decoder called for this same report gets the new value.
  if (proto::at(report, 0) == 2 && proto::at(report, 1) == 10) {
    lamp_ = proto::at(report, 3) == 1 ? "DoubleLighting" : "SingleLighting";
  }
  if (!groupHasEvents(proto::at(report, 0))) return;
  const std::string key = reportKey(report);
  // A report without a table row is dropped silently.
  if (const EventRow* row = findEventRow(key)) emit(std::string(row->key), row->decode(report, lamp_));
}

}  // namespace quorvex::sdk
