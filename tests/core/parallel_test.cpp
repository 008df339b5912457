// Work spread over a few threads: every piece once, and a failure comes back to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "util/parallel.h"

namespace quorvex {
namespace {

// One counter per piece shows both a skipped piece and one run twice. The counters are atomic
// because pieces may run on several threads at once.
TEST(ForEachIndex, RunsEveryPieceOnce) {
  struct Case {
    std::size_t count;
    unsigned threads;
  };
  // Covers no pieces at all, fewer pieces than threads, and a thread count of 0, which must still
  // run all 1000.
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{3, 1}, Case{5, 4}, Case{1000, 4}, Case{1000, 0}}) {
    std::vector<std::atomic<int>> runs(c.count);
    forEachIndex(c.count, c.threads, [&](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(runs[i].load(), 1) << "piece " << i << " of " << c.count << " on " << c.threads << " threads";
    }
  }
}

TEST(ForEachIndex, AFailureIsRethrownAndStopsTheRest) {
  // A single thread takes the pieces in order, so 0, 1 and 2 run and the count ends at 3.
  std::atomic<int> ran{0};
  EXPECT_THROW(forEachIndex(1000, 1,
                            [&](std::size_t i) {
                              ran.fetch_add(1);
                              if (i == 2) throw std::runtime_error("piece 3 failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 3) << "one thread: the pieces after the failure are skipped";

  ran = 0;
  try {
    forEachIndex(1000, 4, [&](std::size_t i) {
      ran.fetch_add(1);
      // The pause keeps the other threads from finishing all 1000 pieces before piece 10 fails.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      if (i == 10) throw std::runtime_error("piece 11 failed");
    });
    ADD_FAILURE() << "the failure was not rethrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "piece 11 failed");
  }
  EXPECT_LT(ran.load(), 1000);
}

}  // namespace
}  // namespace quorvex
