#pragma once
// quorvexctl: the core from a shell, for scripting and diagnostics.
#include <ostream>
#include <string>
#include <vector>

namespace quorvex::cli {

// Exit codes: 0 success, 1 the operation failed, 2 bad usage (options, JSON, operation name).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs one command line (without the program name) and returns its exit code. `terminal` says
// that `out` is a terminal (progress is then drawn as a bar).
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal = false);

std::string usageText();

}  // namespace quorvex::cli
