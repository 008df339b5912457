#include "sim/reply_channel.h"

#include <algorithm>

namespace quorvex::sim {

ReplyChannel::ReplyChannel(Executor executor, std::size_t interfaceIndex, hid::InputHandler onInput,
                           hid::LostHandler onLost)
    : executor_(std::move(executor)),
      interfaceIndex_(interfaceIndex),
      onInput_(std::move(onInput)),
      onLost_(std::move(onLost)) {}

void ReplyChannel::deliver(const proto::Report& report, int delayMs) {
  if (state_ != State::Open) return;
  if (delayMs <= 0 && queue_.empty()) {
    // Nothing delayed ahead of it: a plain post keeps the order with earlier posts and is cheaper
    // than a timer.
    asio::post(executor_, [self = shared_from_this(), report] {
      if (self->state_ == State::Open && self->onInput_) self->onInput_(report);
    });
    return;
  }
  // Only the head is ever delivered, so a report never overtakes one queued before it.
  queue_.push_back({Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)), report});
  if (!timer_) arm();
}

void ReplyChannel::arm() {
  auto timer = std::make_shared<asio::steady_timer>(executor_, queue_.front().due);
  timer_ = timer;
  timer->async_wait([self = shared_from_this(), timer](const boost::system::error_code& ec) {
    if (ec || self->timer_ != timer) return;
    self->timer_.reset();
    self->deliverDue();
  });
}

void ReplyChannel::deliverDue() {
  const Clock::time_point now = Clock::now();
  // The handler may write (queueing more) or close; both are re-checked on every step.
  while (state_ == State::Open && !queue_.empty() && queue_.front().due <= now) {
    const proto::Report report = queue_.front().report;
    queue_.pop_front();
    if (onInput_) onInput_(report);
  }
  if (state_ == State::Open && !queue_.empty() && !timer_) arm();
}

void ReplyChannel::stopQueue() {
  queue_.clear();
  if (timer_) {
    timer_->cancel();
    timer_.reset();
  }
}

void ReplyChannel::markLost(const std::string& reason) {
  if (state_ != State::Open) return;
  state_ = State::Lost;
  stopQueue();
  asio::post(executor_, [self = shared_from_this(), reason] {
    if (self->state_ == State::Lost && self->onLost_) self->onLost_(reason);
  });
}

void ReplyChannel::abandon() {
  if (state_ != State::Open) return;
  state_ = State::Lost;
  stopQueue();
}

void ReplyChannel::close() {
  state_ = State::Closed;
  stopQueue();
}

}  // namespace quorvex::sim
