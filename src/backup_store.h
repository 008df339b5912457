#pragma once
// Configuration backups the page asks the host to keep: one file per backup under the user's data
// directory, written before a firmware update, a factory reset or an import so that the user can
// bring the keyboard's settings back afterwards. The page hands over the exported text; the host
// chooses every file name, so nothing from the page ever names a path.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex::host {

struct BackupRecord {
  std::string id;        // the file's name inside the backup directory
  std::string model;     // keyboard model as the page named it
  std::string serial;
  std::string reason;    // "update", "reset", "import", "manual", ...
  std::string created;   // UTC, ISO 8601 with milliseconds
  std::string fileName;  // the name the export suggested, for saving the backup elsewhere
  bool plain = false;    // the unencrypted variant of the configuration file
  std::uintmax_t size = 0;  // bytes of the configuration text
};

struct BackupInput {
  std::string model, serial, reason, fileName, text;
  bool plain = false;
};

class BackupStore {
 public:
  // The largest configuration text kept (a full export is a few hundred kilobytes).
  static constexpr std::size_t kMaxText = 16u << 20;

  explicit BackupStore(std::filesystem::path directory);

  // Throws DeviceError for an empty or oversized text or a failed write.
  BackupRecord save(const BackupInput& input);
  // Newest first; files that are not readable backups are left out.
  std::vector<BackupRecord> list() const;
  // Throws DeviceError "No backup named ID" for an unknown or malformed id.
  std::pair<BackupRecord, std::string> read(std::string_view id) const;
  void remove(std::string_view id);

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path pathOf(std::string_view id) const;

  std::filesystem::path directory_;
};

// backups/ in the application's data directory (util/app_dirs.h: ~/.local/share/Quorvex/backups).
std::filesystem::path defaultBackupDirectory();

}  // namespace quorvex::host
