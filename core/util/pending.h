#pragma once
// A one-shot result that one coroutine awaits and other code settles, all on one executor:
// the stand-in for a promise and its two completion callbacks. Settling twice keeps the first.
// The waiting coroutine is resumed through the executor, never inside resolve() or reject(), so
// settling is safe from any depth of the caller's stack.
#include <exception>
#include <memory>
#include <optional>

#include "util/asio.h"

namespace quorvex {

namespace detail {
// A parked coroutine, type-erased: the completion handler of the awaiting operation.
struct ParkedResume {
  virtual ~ParkedResume() = default;
  virtual void resume() = 0;
};

template <class Handler>
struct ParkedResumeOf final : ParkedResume {
  explicit ParkedResumeOf(Handler h) : handler(std::move(h)) {}
  void resume() override { asio::post(std::move(handler)); }
  Handler handler;
};
}  // namespace detail

template <class T>
class Pending {
 public:
  explicit Pending(const Executor&) : state_(std::make_shared<State>()) {}
  Pending() : state_(std::make_shared<State>()) {}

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

  // Waits until settled; rethrows a rejection. One waiter at a time.
  Awaitable<T> wait() const {
    auto state = state_;
    if (!state->done) {
      // A named initiation: g++ 12 destroys a lambda temporary inside a co_await expression twice.
      auto park = [state](auto handler) {
        using Handler = decltype(handler);
        if (state->done) {
          asio::post(std::move(handler));
        } else {
          state->parked = std::make_unique<detail::ParkedResumeOf<Handler>>(std::move(handler));
        }
      };
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(park, asio::use_awaitable);
    }
    if (state->error) std::rethrow_exception(state->error);
    co_return std::move(*state->value);
  }

 private:
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    std::unique_ptr<detail::ParkedResume> parked;
  };
  void finish() {
    state_->done = true;
    if (auto parked = std::move(state_->parked)) parked->resume();
  }
  std::shared_ptr<State> state_;
};

}  // namespace quorvex
