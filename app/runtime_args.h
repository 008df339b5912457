#pragma once
// The options both front ends take to build their runtime:
//   --virtual MODEL[:option=value,...]  (repeatable)  --trace FILE  --timeout-ms N  --no-real  -v
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/runtime.h"
#include "util/log.h"

namespace quorvex::app {

struct RuntimeArgs {
  std::vector<std::string> virtuals;  // --virtual MODEL[:option=value,...]
  std::string trace;                  // --trace FILE
  int timeoutMs = 1000;               // --timeout-ms N: reply wait per attempt
  bool noReal = false;                // --no-real: leave this machine's own keyboards out
  bool verbose = false;               // -v, --verbose: diagnostics on standard error

  // The runtime these options ask for; `services` as RuntimeOptions::services.
  RuntimeOptions runtimeOptions(std::optional<services::ServiceSettings> services = std::nullopt) const;
};

inline constexpr int kMaxTimeoutMs = 600000;

// The sentence for a number option whose value is not a whole number from `min` to `max`. Each
// front end keeps its own wording, which scripts may already match.
using NumberError = std::function<std::string(const std::string& option, const std::string& text, int min, int max)>;

// When args[i] is one of the options above: reads it, and its value, into `into`, leaves `i` on
// the last word it used and returns true; false (nothing read) for any other word. Throws
// UsageError for a missing value ("OPTION needs a value") or a bad number (`numberError`).
bool readRuntimeOption(const std::vector<std::string>& args, std::size_t& i, RuntimeArgs& into,
                       const NumberError& numberError);

// Diagnostics on standard error while it lives (with `verbose`), none otherwise; the sink before
// it comes back afterwards.
class LogScope {
 public:
  explicit LogScope(bool verbose) : previous_(setLogSink(verbose ? stderrLogSink() : LogSink{})) {}
  ~LogScope() { setLogSink(previous_); }
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  LogSink previous_;
};

}  // namespace quorvex::app
