#pragma once
// Files the user chose in the window's own file dialog, kept for a while under random ids: the
// page reads one over the window's scheme as it is (no Base64 through the message handler), and
// names it by id in later calls instead of sending its bytes back. Thread-safe: the window's
// scheme handler runs on the GTK thread, the bridge on the core's.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvex::host {

// The oldest files are let go beyond either limit (a page that still names one gets
// kChosenFileGone and asks the user again).
inline constexpr std::size_t kKeptChosenFiles = 4;
inline constexpr std::size_t kKeptChosenBytes = std::size_t{64} << 20;
inline constexpr const char* kChosenFileGone = "That file is no longer at hand; choose it again";

// Where the window serves a chosen file: this prefix and its id.
inline constexpr std::string_view kChosenFilePath = "/__file/";

class ChosenFiles {
 public:
  // Keeps `bytes` and returns the id to name them by.
  std::string keep(std::string bytes);
  // The file kept under `id`, or null.
  std::shared_ptr<const std::string> find(std::string_view id) const;
  // The file a window path names (kChosenFilePath followed by an id), or null for any other path.
  std::shared_ptr<const std::string> atPath(std::string_view path) const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<std::string, std::shared_ptr<const std::string>>> files_;
  std::size_t bytes_ = 0;
};

}  // namespace quorvex::host
