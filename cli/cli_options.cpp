/*
 * Splits the command line into the program's own options and the command with its arguments, and
 * turns the arguments of `call` into JSON values.
 */
#include "cli/cli_options.h"

#include "util/json_limits.h"

namespace quorvex::cli {

namespace {
std::string timeoutError(const std::string& option, const std::string& text, int min, int max) {
  return option + " takes a whole number of milliseconds from " + std::to_string(min) + " to " + std::to_string(max) +
         ", not '" + text + "'";
}
}  // namespace

CliOptions parseOptions(const std::vector<std::string>& args) {
  CliOptions o;
  std::size_t i = 0;
  auto value = [&](const std::string& flag) -> std::string {
    if (i + 1 >= args.size()) throw UsageError(flag + " needs a value");
    return args[++i];
  };
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Once the command is set, each later word belongs to it unchecked, so `--json info` sets the
    // flag while `info --json` puts the word into args.
    if (!o.command.empty()) {
      o.args.push_back(a);
    } else if (app::readRuntimeOption(args, i, o.runtime, timeoutError)) {
      continue;
    } else if (a == "--device") {
      o.device = value(a);
    } else if (a == "--json") {
      o.json = true;
    } else if (a.starts_with("-") && a != "-") {
      throw UsageError("Unknown option " + a);
    } else {
      o.command = a;
    }
  }
  if (o.command.empty()) throw UsageError("No command given");
  return o;
}

nlohmann::json parseCallArgument(const std::string& text) {
  if (jsonNestingDepth(text) > kMaxJsonDepth) {
    throw UsageError("Argument is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
  }
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_discarded()) return parsed;
  // `12` has parsed above as a number and `fast` goes on to become a string, while `{a` throws,
  // because its first character shows that JSON was meant.
  const char first = text.empty() ? '\0' : text.front();
  if (first == '{' || first == '[' || first == '"') throw UsageError("Argument is not valid JSON: " + text);
  return text;
}

}  // namespace quorvex::cli
