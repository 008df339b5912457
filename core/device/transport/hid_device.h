#pragma once
// One opened HID device: sends reports, receives every input report, broadcasts it as
// "inputReport" and offers it to the command that is waiting. Serves one command at a time; the
// device base's queue guarantees that.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/frame/report.h"
#include "device/transport/event_hub.h"
#include "device/transport/hid_handle.h"
#include "device/frame/reply_match.h"
#include "device/transport/transport_options.h"
#include "util/asio.h"
#include "util/pending.h"

namespace quorvex::hid {

using Clock = std::chrono::steady_clock;

struct InputReportEvent {
  proto::Bytes data;
  int reportId = 0;
  Clock::time_point time;
  std::int64_t wallTimeMs = 0;
};

struct SendOptions {
  int expectedResponses = 1;
  int timeoutMs = 1000;
  Clock::time_point sendTime = Clock::time_point::min();  // replies that arrived earlier are stale
};

class HidDevice : public EventHub<InputReportEvent>, public std::enable_shared_from_this<HidDevice> {
 public:
  static std::shared_ptr<HidDevice> create(const Executor& ex, HidHandlePtr handle, TransportOptions options);
  ~HidDevice();

  const HidHandlePtr& handle() const { return handle_; }

  // Writes one output report (report id 0). Throws HidIoError.
  void sendReport(proto::ByteView report);
  // The next accepted reply that arrived at or after `since`, or nothing after `waitMs`.
  Awaitable<std::optional<proto::Bytes>> waitForResponse(int waitMs, Clock::time_point since, ReplyMatch match);
  // `count` replies waited for at once, each within `waitMs` of the call; missing ones left out.
  Awaitable<std::vector<proto::Bytes>> waitForResponses(Clock::time_point since, int count, int waitMs,
                                                        ReplyMatch match);
  // Sends one report (waiting for options.expectedResponses replies) or a list of reports (one
  // reply each) and retries an attempt that brought no reply, up to the retry limit. Returns the
  // replies (possibly fewer than expected, possibly none). Throws DeviceError when every attempt
  // failed to write.
  Awaitable<std::vector<proto::Bytes>> sendAndWait(std::vector<OutReport> reports, SendOptions options);

  // Receiving side, called by the handle for every input report.
  void onInputReport(proto::ByteView bytes);
  // Ends every wait at once (as if no reply came) and refuses further writes: the device was
  // closed, replaced or unplugged. `reason` becomes the cause of later write failures.
  void shutdown(const std::string& reason);

 private:
  struct Waiter;
  struct Queued {
    proto::Bytes data;
    Clock::time_point time;
  };
  HidDevice(const Executor& ex, HidHandlePtr handle, TransportOptions options);
  std::shared_ptr<Waiter> addWaiter(Clock::time_point deadline, Clock::time_point since, ReplyMatch match);
  Awaitable<std::optional<proto::Bytes>> awaitWaiter(std::shared_ptr<Waiter> waiter);
  // One timer serves every waiter: it is armed for the earliest deadline and, as deadlines only
  // grow while replies keep coming, seldom needs re-arming.
  void armDeadline(Clock::time_point deadline);
  void onDeadline();
  Awaitable<std::vector<proto::Bytes>> attempt(const std::vector<OutReport>& reports, const SendOptions& options);
  void forgetWaiters();

  Executor ex_;
  HidHandlePtr handle_;
  TransportOptions options_;
  std::deque<Queued> responseQueue_;
  std::deque<std::shared_ptr<Waiter>> waitingResolvers_;
  std::optional<std::string> closedReason_;
  asio::steady_timer deadlineTimer_;
  std::optional<Clock::time_point> armedFor_;
};

using HidDevicePtr = std::shared_ptr<HidDevice>;

}  // namespace quorvex::hid
