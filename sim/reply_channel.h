#pragma once
// The keyboard's end of one open connection. Input reports reach the connection's handler on the
// executor, in the order they were queued, never inline; once the connection is closed nothing
// more arrives, and a lost connection hears about it once.
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "device/frame/report.h"
#include "device/transport/hid_backend.h"
#include "util/asio.h"

namespace quorvex::sim {

class ReplyChannel : public std::enable_shared_from_this<ReplyChannel> {
 public:
  ReplyChannel(Executor executor, std::size_t interfaceIndex, hid::InputHandler onInput,
               hid::LostHandler onLost);

  std::size_t interfaceIndex() const { return interfaceIndex_; }
  bool isOpen() const { return state_ == State::Open; }
  bool isLost() const { return state_ == State::Lost; }
  bool isClosed() const { return state_ == State::Closed; }

  // Queues `report` for delivery `delayMs` from now but never before anything queued earlier.
  // Ignored unless open.
  void deliver(const proto::Report& report, int delayMs);
  // The keyboard went away: drops what is still queued and calls the lost handler once with
  // `reason`, unless the connection is closed before that call runs.
  void markLost(const std::string& reason);
  // The keyboard is destroyed: as lost, but nobody is told (the executor may be going away too).
  void abandon();
  // Closed by its owner; idempotent. No handler runs afterwards.
  void close();

 private:
  enum class State { Open, Lost, Closed };
  using Clock = std::chrono::steady_clock;
  struct Queued {
    Clock::time_point due;
    proto::Report report;
  };

  void arm();
  void deliverDue();
  void stopQueue();

  Executor executor_;
  std::size_t interfaceIndex_;
  hid::InputHandler onInput_;
  hid::LostHandler onLost_;
  State state_ = State::Open;
  std::deque<Queued> queue_;                   // delayed reports, in delivery order
  std::shared_ptr<asio::steady_timer> timer_;  // set while armed for the queue's head
};

}  // namespace quorvex::sim
