#pragma once
// Diagnostics: free-text lines, no levels. The sink defaults to standard error; the CLI silences
// it unless asked, tests capture it.
#include <functional>
#include <string>
#include <string_view>

namespace quorvex {

using LogSink = std::function<void(std::string_view line)>;

void logLine(std::string_view line);
// Replaces the sink; returns the previous one. An empty sink discards lines.
LogSink setLogSink(LogSink sink);
LogSink stderrLogSink();

}  // namespace quorvex
