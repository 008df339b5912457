#pragma once
// Progress of long operations as the controllers report it, without any wire or JSON form: the
// operation layer turns it into the records front ends receive.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvex::sdk {

struct Progress {
  std::string stepName = "step";  // the record's name for its step ("step", "updateStatus", ...)
  std::string step;
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  // Further counts the record carries beside current and total, e.g. {"framesDone", 3}.
  std::vector<std::pair<std::string, std::uint64_t>> counts;
};

// Receives progress in order, on the core's executor. May be empty.
using ProgressSink = std::function<void(const Progress&)>;

inline Progress progressStep(std::string step, std::uint64_t current, std::uint64_t total,
                             std::string stepName = "step") {
  Progress p;
  p.stepName = std::move(stepName);
  p.step = std::move(step);
  p.current = current;
  p.total = total;
  return p;
}

inline void report(const ProgressSink& sink, Progress progress) {
  if (sink) sink(progress);
}

// ⌊current / total × 100⌋, capped at 100; 100 for an empty total.
int percentOf(std::uint64_t current, std::uint64_t total);

}  // namespace quorvex::sdk
