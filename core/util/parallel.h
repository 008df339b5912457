#pragma once
// Short pieces of independent work spread over a few threads for the length of one call.
#include <cstddef>
#include <functional>

namespace quorvex {

// Runs `work(i)` once for every i in [0, count), on at most `maxThreads` threads counting the
// caller's (fewer when the machine has fewer cores or no thread can be started). Returns when
// every piece has run; the first exception a piece threw is then rethrown and the pieces not yet
// started are skipped.
void forEachIndex(std::size_t count, unsigned maxThreads, const std::function<void(std::size_t)>& work);

}  // namespace quorvex
