#include "cli/media_args.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "cli/cli_options.h"

namespace quorvex::cli {

std::optional<std::string> MediaCommandArgs::flag(const std::string& name) const {
  for (const auto& [key, value] : flags) {
    if (key == name) return value;
  }
  return std::nullopt;
}

MediaCommandArgs splitMediaArgs(const std::string& command, const std::vector<std::string>& args,
                                const std::vector<std::string>& known, std::size_t words) {
  MediaCommandArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.starts_with("--")) {
      if (std::find(known.begin(), known.end(), a) == known.end()) throw UsageError(command + ": unknown option " + a);
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      out.flags.emplace_back(a, args[++i]);
    } else {
      out.words.push_back(a);
    }
  }
  if (out.words.size() != words) {
    throw UsageError(command + " takes " + std::to_string(words) + " argument" + (words == 1 ? "" : "s") +
                     " besides its options");
  }
  return out;
}

int wholeNumberArg(const std::string& flag, const std::string& text, int min, int max) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    throw UsageError(flag + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                     ", not '" + text + "'");
  }
  return value;
}

std::optional<proto::Bytes> readMediaFile(const std::string& path, std::uint64_t limit, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    err << "Cannot read " << path << ": not a file\n";
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    err << "Cannot read " << path << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  if (size > limit) {
    err << path << " is " << size << " bytes; at most " << limit << " bytes are read\n";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  proto::Bytes bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) {
    err << "Cannot read " << path << "\n";
    return std::nullopt;
  }
  return bytes;
}

bool writeMediaFile(const std::string& path, proto::ByteView bytes, std::ostream& err) {
  const std::filesystem::path target(path);
  std::filesystem::path temporary = target;
  temporary += ".part-" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      err << "Cannot write " << path << "\n";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    err << "Cannot write " << path << "\n";
    return false;
  }
  return true;
}

nlohmann::json renamedStep(const nlohmann::json& record, const std::string& step) {
  nlohmann::json copy = record;
  copy["updateStatus"] = step;
  return copy;
}

}  // namespace quorvex::cli
