#pragma once
// The page's persistent key/value storage, shared by every running copy of Quorvex for the user.
// Values live in a JSON object in a file; each change re-reads the file under a lock and replaces it
// atomically, so copies never lose each other's writes. Keys that change often and need not survive
// a restart (the single-instance heartbeat) live in a second file in the runtime directory, which
// is kept in memory by the system and costs no disk writes. What a copy wrote to those keys is
// removed again when that copy ends normally (its PageStorage is destroyed), unless another copy has
// written them since: the page's own removal on unload may never reach a host that is ending, and a
// copy started right after must not be taken for a second copy.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "util/app_dirs.h"

namespace quorvex::host {

inline constexpr const char* kHeartbeatKey = "kwlo-web-running";
struct PageStoragePaths {
  std::filesystem::path persistent;  // e.g. ~/.config/Quorvex/page-storage.json
  std::filesystem::path runtime;     // e.g. $XDG_RUNTIME_DIR/Quorvex/page-storage.json
};

// page-storage.json in the application's config and runtime directories (util/app_dirs.h).
PageStoragePaths defaultPageStoragePaths(const EnvLookup& env = environmentLookup());

class PageStorage {
 public:
  explicit PageStorage(PageStoragePaths paths, std::set<std::string> runtimeKeys = {kHeartbeatKey});
  // Removes the runtime keys that still hold what this copy last wrote to them; never throws.
  ~PageStorage();
  PageStorage(const PageStorage&) = delete;
  PageStorage& operator=(const PageStorage&) = delete;

  std::optional<std::string> getItem(const std::string& key) const;
  // Throws std::runtime_error when the file cannot be written; the stored values are then unchanged.
  void setItem(const std::string& key, const std::string& value);
  void removeItem(const std::string& key);
  // Every key and value of both files.
  nlohmann::json items() const;
  const PageStoragePaths& paths() const { return paths_; }

 private:
  const std::filesystem::path& fileFor(const std::string& key) const;
  // Sets KEY to VALUE, or removes it when VALUE is empty; with ONLY_IF, only while KEY holds that.
  void update(const std::filesystem::path& file, const std::string& key, const std::optional<std::string>& value,
              const std::string* onlyIf = nullptr);

  PageStoragePaths paths_;
  std::set<std::string> runtimeKeys_;
  std::map<std::string, std::string> ownRuntimeValues_;  // runtime key -> the value this copy last wrote
};

}  // namespace quorvex::host
