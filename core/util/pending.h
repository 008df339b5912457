#pragma once
// A one-shot result that one coroutine awaits and other code settles, all on one executor:
// the stand-in for a promise and its two completion callbacks. Settling twice keeps the first.
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "util/asio.h"

namespace quorvex {

template <class T>
class Pending {
 public:
  explicit Pending(const Executor& ex) : state_(std::make_shared<State>(ex)) {}

  bool settled() const { return state_->done; }

  void resolve(T value) {
    if (state_->done) return;
    state_->value = std::move(value);
    finish();
  }
  void reject(std::exception_ptr error) {
    if (state_->done) return;
    state_->error = std::move(error);
    finish();
  }

  // Waits until settled; rethrows a rejection.
  Awaitable<T> wait() const {
    auto state = state_;
    if (!state->done) {
      boost::system::error_code ec;
      co_await state->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (state->error) std::rethrow_exception(state->error);
    co_return std::move(*state->value);
  }

 private:
  struct State {
    explicit State(const Executor& ex) : timer(ex, std::chrono::steady_clock::time_point::max()) {}
    asio::steady_timer timer;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
  };
  void finish() {
    state_->done = true;
    state_->timer.cancel();
  }
  std::shared_ptr<State> state_;
};

}  // namespace quorvex
