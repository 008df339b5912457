#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_line.h"
#include "app/runtime_args.h"

namespace quorvex::cli {

using app::UsageError;

struct CliOptions {
  app::RuntimeArgs runtime;  // --virtual, --trace, --timeout-ms, --no-real, -v
  std::string device;        // --device ID|INDEX
  bool json = false;         // --json: machine-readable info
  std::string command;
  std::vector<std::string> args;
};

// Throws UsageError.
CliOptions parseOptions(const std::vector<std::string>& args);
// One `call` argument: a JSON value; a word that is not JSON stands for a string. Text that is
// meant as JSON (starting with '{', '[' or '"') but does not parse throws UsageError.
nlohmann::json parseCallArgument(const std::string& text);

}  // namespace quorvex::cli
