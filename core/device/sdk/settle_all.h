#pragma once
// Starts many device operations at once and waits for every one of them. The device base's queue
// still sends them one at a time, but it never waits for the caller between two exchanges.
#include <exception>
#include <optional>
#include <vector>

#include "util/asio.h"
#include "util/pending.h"

namespace quorvex::sdk {

// One outcome per started operation, in the order given.
template <class T>
struct Outcome {
  std::optional<T> value;    // set when the operation succeeded
  std::exception_ptr error;  // set when it failed
};

// Starts `op` on `ex` now; the returned Pending settles with its result or failure.
template <class T>
Pending<T> start(const Executor& ex, Awaitable<T> op) {
  Pending<T> pending;
  asio::co_spawn(ex, std::move(op), [p = pending](std::exception_ptr e, T value) mutable {
    if (e) {
      p.reject(e);
    } else {
      p.resolve(std::move(value));
    }
  });
  return pending;
}

// Waits for a started operation without throwing. `pending` must outlive the wait.
template <class T>
Awaitable<Outcome<T>> settle(const Pending<T>& pending) {
  Outcome<T> out;
  try {
    out.value = co_await pending.wait();
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

}  // namespace quorvex::sdk
