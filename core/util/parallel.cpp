/*
 * Hands out indices from one shared atomic counter to the helper threads and the caller, then
 * joins the helpers before it returns or rethrows, because they work on this call's local
 * variables.
 */
#include "util/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvex {

void forEachIndex(std::size_t count, unsigned maxThreads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto run = [&] {
    for (std::size_t i = next.fetch_add(1); i < count && !failed; i = next.fetch_add(1)) {
      try {
        work(i);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto helpers = static_cast<std::size_t>(std::min(cores, std::max(1u, maxThreads)) - 1);
  std::vector<std::thread> threads;
  try {
    // The caller is one of the threads: with maxThreads 4, 8 cores and count 3, helpers is 3 but
    // only 2 are started.
    for (std::size_t t = 0; t < std::min(helpers, count > 0 ? count - 1 : 0); ++t) threads.emplace_back(run);
  } catch (const std::system_error&) {
    // The threads that started, and this one, share the work.
  }
  run();
  for (auto& t : threads) t.join();
  // After the joins no other thread can write failure, so it is read without the mutex.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quorvex
