#pragma once
// Argument handling shared by the commands: positional words, --name VALUE options and bare
// --name switches, whole-number values, and files read whole up to a size.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "device/frame/report.h"

namespace quorvex::cli {

// Positional words, --name VALUE pairs and --name switches of one command, each in order.
struct CommandArgs {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> flags;
  std::vector<std::string> switches;

  // The value of `flag`, or nullopt when it was not given.
  std::optional<std::string> flag(const std::string& name) const;
  bool has(const std::string& switchName) const;
  // The one FILE of a command split by splitFileArgs.
  const std::string& file() const { return words.front(); }
};

// Throws UsageError for an unknown option, an option without value, or a number of positional
// words other than `words`.
CommandArgs splitCommandArgs(const std::string& command, const std::vector<std::string>& args,
                             const std::vector<std::string>& known, std::size_t words);
// FILE with --name VALUE options (`known`) and bare switches; throws UsageError for an unknown
// option, an option without value, or other than one FILE.
CommandArgs splitFileArgs(const std::string& command, const std::vector<std::string>& args,
                          const std::vector<std::string>& known, const std::vector<std::string>& switches = {});
// A whole number from `min` to `max`; throws UsageError naming `flag` otherwise.
int wholeNumberArg(const std::string& flag, const std::string& text, int min, int max);
// The file's bytes when it holds at most `limit`; nullopt after writing the reason to `err`. A
// larger file is reported as "<path> is <size> bytes; <tooBig>".
std::optional<proto::Bytes> readFileAtMost(const std::string& path, std::uint64_t limit, const std::string& tooBig,
                                           std::ostream& err);

}  // namespace quorvex::cli
