#include "util/file_write.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "util/errors.h"

namespace quorvex {

namespace fs = std::filesystem;

void writeFileReplacing(const std::string& path, std::string_view bytes) {
  const fs::path target(path);
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".part-" + std::to_string(::getpid()));
  const auto fail = [&](const std::string& reason) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw DeviceError("Cannot write " + path + (reason.empty() ? "" : ": " + reason));
  };
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) fail("");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) fail("");
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) fail(ec.message());
}

}  // namespace quorvex
