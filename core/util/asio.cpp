/*
 * Suspends the awaiting coroutine on a steady timer without blocking its thread.
 */
#include "util/asio.h"

namespace quorvex {

Awaitable<void> sleepMs(long ms) {
  asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(ms));
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace quorvex
