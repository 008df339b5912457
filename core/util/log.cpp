/*
 * Passes lines to one process-wide sink, created on first use and replaceable at run time.
 */
#include "util/log.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace quorvex {
namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& sink() {
  static LogSink s = stderrLogSink();
  return s;
}
}  // namespace

LogSink stderrLogSink() {
  return [](std::string_view line) { std::cerr << line << '\n'; };
}

void logLine(std::string_view line) {
  // Held while the sink runs, so a sink must not call logLine or setLogSink itself.
  std::lock_guard lock(sinkMutex());
  if (sink()) sink()(line);
}

LogSink setLogSink(LogSink s) {
  std::lock_guard lock(sinkMutex());
  return std::exchange(sink(), std::move(s));
}

}  // namespace quorvex
