#pragma once
// Argument handling shared by the screen and voice commands.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/protocol/report.h"

namespace quorvex::cli {

// Positional words and --name VALUE pairs of one command.
struct MediaCommandArgs {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> flags;
  // The value of `flag`, or nullopt when it was not given.
  std::optional<std::string> flag(const std::string& name) const;
};

// Throws UsageError for an unknown option, an option without value, or a number of positional
// words other than `words`.
MediaCommandArgs splitMediaArgs(const std::string& command, const std::vector<std::string>& args,
                                const std::vector<std::string>& known, std::size_t words);
// A whole number from `min` to `max`; throws UsageError naming `flag` otherwise.
int wholeNumberArg(const std::string& flag, const std::string& text, int min, int max);
// The file's bytes, at most `limit` of them; nullopt after writing the reason to `err`.
std::optional<proto::Bytes> readMediaFile(const std::string& path, std::uint64_t limit, std::ostream& err);
// Writes `bytes` to `path` through a temporary file beside it, so that a failure leaves any
// earlier file as it was; false after writing the reason to `err`.
bool writeMediaFile(const std::string& path, proto::ByteView bytes, std::ostream& err);
// A progress record with its step renamed: the printer draws `isWriting` records as a bar.
nlohmann::json renamedStep(const nlohmann::json& record, const std::string& step);

}  // namespace quorvex::cli
