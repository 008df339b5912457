/*
 * Keeps the chosen files in a deque, oldest at the front, with a running byte total: keep adds at
 * the back and trims the front, and find scans by id.
 */
#include "src/chosen_files.h"

#include "util/uuid.h"

namespace quorvex::host {

std::string ChosenFiles::keep(std::string bytes) {
  auto file = std::make_shared<const std::string>(std::move(bytes));
  std::string id = randomUuidV4();
  std::lock_guard lock(mutex_);
  files_.emplace_back(id, file);
  bytes_ += file->size();
  // The newest file always stays, whatever its size.
  while (files_.size() > 1 && (files_.size() > kKeptChosenFiles || bytes_ > kKeptChosenBytes)) {
    // Subtracted before the pop, while the entry still exists; a reader already holding the
    // shared_ptr keeps its bytes alive after that.
    bytes_ -= files_.front().second->size();
    files_.pop_front();
  }
  return id;
}

std::shared_ptr<const std::string> ChosenFiles::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& [kept, file] : files_) {
    if (kept == id) return file;
  }
  return nullptr;
}

std::shared_ptr<const std::string> ChosenFiles::atPath(std::string_view path) const {
  if (path.substr(0, kChosenFilePath.size()) != kChosenFilePath) return nullptr;
  return find(path.substr(kChosenFilePath.size()));
}

}  // namespace quorvex::host
