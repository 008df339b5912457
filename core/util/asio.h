#pragma once
// Single include point for Boost.Asio with coroutines. g++ 12 with Boost 1.74 needs <utility>
// before asio when coroutines are used.
//
// g++ 12 miscompiles some temporaries inside a co_await expression: a lambda, or the result of a
// conditional, that owns something is destroyed twice. Build such values into named locals first
// and await with those; the sanitizer build catches a slip.
#include <utility>
#include <boost/asio.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/this_coro.hpp>

namespace quorvex {
namespace asio = boost::asio;
template <class T = void>
using Awaitable = asio::awaitable<T>;
using Executor = asio::any_io_executor;

// Waits `ms` milliseconds on the current coroutine's executor.
Awaitable<void> sleepMs(long ms);
}  // namespace quorvex
