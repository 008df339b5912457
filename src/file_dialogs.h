#pragma once
// Opening and saving files for the page. In the native window the host shows the desktop's own
// file dialogs; in browser mode the browser's own file handling is used and these are absent.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/asio.h"

namespace quorvex::host {

struct FileFilter {
  std::string name;                     // shown in the dialog, e.g. "Firmware"
  std::vector<std::string> extensions;  // without the dot, e.g. {"bin"}
};

struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::string suggestedName;  // save: the name proposed
  std::vector<FileFilter> filters;
};

// Shows a dialog: the chosen path, or nothing when the user cancelled. Called on the core's
// executor; completes there.
using FileDialogFn = std::function<Awaitable<std::optional<std::string>>(FileDialogRequest request)>;

// The largest file the page may open through the host (firmware, pictures, sounds, configurations).
inline constexpr std::size_t kMaxOpenFileBytes = 256u * 1024u * 1024u;

// Reads a chosen file whole; throws DeviceError with a readable message (missing, unreadable,
// larger than kMaxOpenFileBytes).
std::string readChosenFile(const std::string& path);

}  // namespace quorvex::host
