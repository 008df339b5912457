/*
 * Loads a chosen file in one piece, checking kind and size before any memory is set aside for it.
 */
#include "src/file_dialogs.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "util/errors.h"

namespace quorvex::host {

namespace fs = std::filesystem;

std::string readChosenFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw DeviceError("Cannot open " + path + ": not a file");
  const auto size = fs::file_size(path, ec);
  if (ec) throw DeviceError("Cannot open " + path + ": " + ec.message());
  if (size > kMaxOpenFileBytes)
    throw DeviceError("The file is too large (" + std::to_string(size) + " bytes; at most " + std::to_string(kMaxOpenFileBytes) + ")");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DeviceError("Cannot open " + path);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Compares what was really read with the size measured earlier, so a file that shrank in between
  // is refused instead of coming back padded with zero bytes.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) throw DeviceError("Cannot read " + path);
  return bytes;
}

}  // namespace quorvex::host
