#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvex::cli {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CliOptions {
  std::vector<std::string> virtuals;  // --virtual MODEL[:faults]
  std::string device;                 // --device ID|INDEX
  std::string trace;                  // --trace FILE
  int timeoutMs = 1000;               // --timeout-ms N
  bool verbose = false;               // -v: diagnostics on stderr
  bool noReal = false;                // --no-real: leave real keyboards out
  bool json = false;                  // --json: machine-readable info
  std::string command;
  std::vector<std::string> args;
};

// Throws UsageError.
CliOptions parseOptions(const std::vector<std::string>& args);
// One `call` argument: a JSON value; a word that is not JSON stands for a string. Text that is
// meant as JSON (starting with '{', '[' or '"') but does not parse throws UsageError.
nlohmann::json parseCallArgument(const std::string& text);

}  // namespace quorvex::cli
