/*
 * Pairs input reports with the commands waiting for them. Sending writes a report and then
 * registers a waiter, which first looks through the replies already queued; an arriving report
 * goes to the first waiter that accepts it, or else into that queue. A wait ends with a reply, or
 * with nothing on timeout, on shutdown or when a new command starts. One timer covers all waiters,
 * and sendAndWait() repeats an attempt that failed to write or stayed silent.
 */
#include "device/transport/hid_device.h"

#include <algorithm>

#include "util/errors.h"
#include "util/log.h"

namespace quorvex::hid {

// Shared between the waiting coroutine and waitingResolvers_, so it stays valid after being taken
// off the list.
struct HidDevice::Waiter {
  ReplyMatch match;
  Clock::time_point deadline;
  Pending<std::optional<proto::Bytes>> result;
  bool done = false;

  void finish(std::optional<proto::Bytes> reply) {
    done = true;
    result.resolve(std::move(reply));
  }
};

namespace {
std::int64_t wallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

std::shared_ptr<HidDevice> HidDevice::create(const Executor& ex, HidHandlePtr handle, TransportOptions options) {
  // The constructor is private, which std::make_shared could not call.
  return std::shared_ptr<HidDevice>(new HidDevice(ex, std::move(handle), options));
}

HidDevice::HidDevice(const Executor& ex, HidHandlePtr handle, TransportOptions options)
    : ex_(ex), handle_(std::move(handle)), options_(options), deadlineTimer_(ex) {}

HidDevice::~HidDevice() { forgetWaiters(); }

void HidDevice::sendReport(proto::ByteView report) {
  if (closedReason_) throw HidIoError(*closedReason_);
  handle_->write(report);
}

void HidDevice::onInputReport(proto::ByteView bytes) {
  if (closedReason_) return;
  const auto now = Clock::now();
  // Subscribers get the report before it is matched, so they also see replies that a waiter then
  // consumes.
  publish("inputReport", InputReportEvent{proto::Bytes(bytes.begin(), bytes.end()), 0, now, wallClockMs()});
  auto it = std::find_if(waitingResolvers_.begin(), waitingResolvers_.end(),
                         [&](const auto& w) { return w->match.accepts(bytes); });
  if (it != waitingResolvers_.end()) {
    auto waiter = *it;
    waitingResolvers_.erase(it);
    waiter->finish(proto::Bytes(bytes.begin(), bytes.end()));
    return;
  }
  responseQueue_.push_back({proto::Bytes(bytes.begin(), bytes.end()), now});
}

// Queued replies older than since are dropped from the front, which is enough because the queue is
// in arrival order. The default sendTime is the smallest time point and drops none.
std::shared_ptr<HidDevice::Waiter> HidDevice::addWaiter(Clock::time_point deadline, Clock::time_point since,
                                                        ReplyMatch match) {
  auto waiter = std::make_shared<Waiter>();
  waiter->match = match;
  waiter->deadline = deadline;
  while (!responseQueue_.empty() && responseQueue_.front().time < since) responseQueue_.pop_front();
  auto queued = std::find_if(responseQueue_.begin(), responseQueue_.end(),
                             [&](const Queued& q) { return match.accepts(q.data); });
  if (queued != responseQueue_.end()) {
    waiter->finish(std::move(queued->data));
    responseQueue_.erase(queued);
    return waiter;
  }
  // No reply can arrive any more, so the wait ends at once instead of running to its deadline.
  if (closedReason_) {
    waiter->finish(std::nullopt);
    return waiter;
  }
  waitingResolvers_.push_back(waiter);
  armDeadline(deadline);
  return waiter;
}

Awaitable<std::optional<proto::Bytes>> HidDevice::awaitWaiter(std::shared_ptr<Waiter> waiter) {
  co_return co_await waiter->result.wait();
}

void HidDevice::armDeadline(Clock::time_point deadline) {
  // The timer is only ever moved earlier. If it is armed for 500 ms and a waiter needs 800 ms,
  // nothing changes here; onDeadline() fires at 500 ms and re-arms for 800 ms.
  if (armedFor_ && *armedFor_ <= deadline) return;
  armedFor_ = deadline;
  deadlineTimer_.expires_at(deadline);
  // A weak reference keeps a pending timer from prolonging the device's life.
  std::weak_ptr<HidDevice> weak = weak_from_this();
  deadlineTimer_.async_wait([weak](const boost::system::error_code& ec) {
    if (ec == asio::error::operation_aborted) return;  // re-armed for an earlier deadline
    if (auto self = weak.lock()) self->onDeadline();
  });
}

void HidDevice::onDeadline() {
  // Must be cleared before armDeadline() below, which would otherwise take the passed deadline as
  // an earlier one still armed and return without setting the timer.
  armedFor_.reset();
  const auto now = Clock::now();
  std::vector<std::shared_ptr<Waiter>> expired;
  std::erase_if(waitingResolvers_, [&](const std::shared_ptr<Waiter>& w) {
    if (w->deadline > now) return false;
    expired.push_back(w);
    return true;
  });
  if (!waitingResolvers_.empty()) {
    auto earliest = waitingResolvers_.front()->deadline;
    for (const auto& w : waitingResolvers_) earliest = std::min(earliest, w->deadline);
    armDeadline(earliest);
  }
  for (auto& w : expired) {
    logLine("waitForResponse-timeout");
    w->finish(std::nullopt);
  }
}

Awaitable<std::optional<proto::Bytes>> HidDevice::waitForResponse(int waitMs, Clock::time_point since,
                                                                  ReplyMatch match) {
  auto self = shared_from_this();
  auto waiter = addWaiter(Clock::now() + std::chrono::milliseconds(waitMs), since, match);
  co_return co_await awaitWaiter(std::move(waiter));
}

Awaitable<std::vector<proto::Bytes>> HidDevice::waitForResponses(Clock::time_point since, int count, int waitMs,
                                                                 ReplyMatch match) {
  auto self = shared_from_this();
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  std::vector<std::shared_ptr<Waiter>> waiters;
  // The waiters share one deadline, so three waits of 1000 ms end after about 1000 ms in total,
  // not 3000 ms.
  for (int i = 0; i < count; ++i) waiters.push_back(addWaiter(deadline, since, match));
  std::vector<proto::Bytes> replies;
  for (auto& w : waiters) {
    if (auto reply = co_await awaitWaiter(w)) replies.push_back(std::move(*reply));
  }
  co_return replies;
}

Awaitable<std::vector<proto::Bytes>> HidDevice::attempt(const std::vector<OutReport>& reports,
                                                        const SendOptions& options) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
  if (reports.size() == 1) {
    sendReport(reports.front().bytes);
    std::vector<std::shared_ptr<Waiter>> waiters;
    for (int i = 0; i < options.expectedResponses; ++i) {
      waiters.push_back(addWaiter(deadline, options.sendTime, reports.front().match));
    }
    std::vector<proto::Bytes> replies;
    for (auto& w : waiters) {
      if (auto reply = co_await awaitWaiter(w)) replies.push_back(std::move(*reply));
    }
    co_return replies;
  }
  // A list goes out back to back; each report's waiter joins the list as its write completes, so
  // replies are handed out in arrival order and collected in report order.
  std::vector<std::shared_ptr<Waiter>> waiters;
  for (const auto& report : reports) {
    responseQueue_.clear();
    sendReport(report.bytes);
    waiters.push_back(addWaiter(deadline, options.sendTime, report.match));
  }
  std::vector<proto::Bytes> replies;
  for (auto& w : waiters) {
    if (auto reply = co_await awaitWaiter(w)) replies.push_back(std::move(*reply));
  }
  co_return replies;
}

Awaitable<std::vector<proto::Bytes>> HidDevice::sendAndWait(std::vector<OutReport> reports, SendOptions options) {
  // Keeps the device alive while the coroutine is suspended, even if its owner lets go of it.
  auto self = shared_from_this();
  // Replies and waiters left by the previous command must not be paired with this one.
  responseQueue_.clear();
  forgetWaiters();
  std::string cause;
  bool lastWriteFailed = false;
  // maxRetries counts all attempts, including the first: a value of 3 means at most three sends.
  for (int n = 0; n < options_.maxRetries; ++n) {
    std::vector<proto::Bytes> replies;
    lastWriteFailed = false;
    try {
      replies = co_await attempt(reports, options);
    } catch (const HidIoError& e) {
      lastWriteFailed = true;
      cause = e.what();
    }
    if (lastWriteFailed) {
      // In a list, a later write can fail after earlier reports registered their waiters. Those
      // must go, or they would take replies meant for the next attempt.
      forgetWaiters();
      continue;
    }
    // One reply is enough to stop retrying, so a command expecting three may return with one.
    if (!replies.empty()) co_return replies;
  }
  // The last attempt decides: a silent attempt followed by a failed write throws, while a failed
  // write followed by silence returns an empty list.
  if (lastWriteFailed) {
    throw DeviceError("发送/接收数据失败，已重试 " + std::to_string(options_.maxRetries) + " 次: " + cause);
  }
  co_return std::vector<proto::Bytes>{};
}

void HidDevice::forgetWaiters() {
  // Moved out first, so the member list is already empty when the first wait is ended.
  auto waiters = std::move(waitingResolvers_);
  waitingResolvers_.clear();
  for (auto& w : waiters) w->finish(std::nullopt);
}

void HidDevice::shutdown(const std::string& reason) {
  // The first reason is kept if shutdown is called again. It is set before the waits end, so a
  // command that then retries fails at its write.
  if (!closedReason_) closedReason_ = reason;
  responseQueue_.clear();
  forgetWaiters();
  clear();
}

}  // namespace quorvex::hid
