/*
 * Reads and writes whole files for commands, reporting failures as text on the error stream, and
 * relabels progress records.
 */
#include "cli/media_args.h"

#include <filesystem>

#include "cli/command_args.h"
#include "util/errors.h"
#include "util/file_write.h"

namespace quorvex::cli {

std::optional<proto::Bytes> readMediaFile(const std::string& path, std::uint64_t limit, std::ostream& err) {
  std::error_code ec;
  // The error_code overload does not throw for a missing path: it gives false, which is reported
  // as not a file.
  if (!std::filesystem::is_regular_file(path, ec)) {
    err << "Cannot read " << path << ": not a file\n";
    return std::nullopt;
  }
  static_cast<void>(std::filesystem::file_size(path, ec));  // the size itself is measured on reading
  if (ec) {
    err << "Cannot read " << path << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  return readFileAtMost(path, limit, "at most " + std::to_string(limit) + " bytes are read", err);
}

// A DeviceError becomes a message and false; other exceptions pass to the caller.
bool writeMediaFile(const std::string& path, proto::ByteView bytes, std::ostream& err) {
  try {
    writeFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const DeviceError&) {
    err << "Cannot write " << path << "\n";
    return false;
  }
  return true;
}

nlohmann::json renamedStep(const nlohmann::json& record, const std::string& step) {
  nlohmann::json copy = record;
  // The field is added when the record has none.
  copy["updateStatus"] = step;
  return copy;
}

}  // namespace quorvex::cli
