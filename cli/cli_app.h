#pragma once
// quorvexctl: the core from a shell, for scripting and diagnostics.
#include <ostream>
#include <string>
#include <vector>

#include "app/exit_codes.h"

namespace quorvex::cli {

using app::kExitFailed;
using app::kExitOk;
using app::kExitUsage;

// Runs one command line (without the program name) and returns its exit code (app/exit_codes.h). `terminal` says
// that `out` is a terminal (progress is then drawn as a bar).
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal = false);

std::string usageText();

}  // namespace quorvex::cli
