/*
 * Stores configuration texts as JSON files, one per backup, and lists, reads and deletes them by
 * file name. save builds the name from cleaned labels and a UTC time and writes the text with its
 * details; list and read turn the document back into a record through recordOf. Ids given to read
 * and remove pass through pathOf, which rejects names with characters outside a fixed set. Nothing
 * is cached, so files added to or taken from the directory show in the next call.
 */
#include "src/backup_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "util/app_dirs.h"
#include "util/errors.h"
#include "util/file_write.h"
#include "util/json_limits.h"

namespace quorvex::host {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kFormat = "quorvex-backup";
// Also bounds the file name: three parts of 64, the 15-character time, three underscores and
// ".json" make 215, which leaves 40 for a counter before validId's limit of 255.
constexpr std::size_t kMaxLabel = 64;

// Only letters, digits, '-' and '.' of a label go into a file name; the rest becomes '-'.
std::string nameSafe(std::string_view label, std::string_view fallback) {
  std::string out;
  for (const char c : label.substr(0, kMaxLabel)) {
    // A dot is replaced too, and so is each byte of a non-ASCII character. "(Q1 v2.1)" becomes
    // "-Q1-v2-1-" and, after trimming, "Q1-v2-1".
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += keep ? c : '-';
  }
  // For a label of dashes alone the search returns npos, erase empties the string, and the
  // fallback is used.
  out.erase(0, out.find_first_not_of('-'));
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? std::string(fallback) : out;
}

// A name the store itself could have made: no directory part, no leading dot, ".json" at the end.
bool validId(std::string_view id) {
  // Six is one character plus ".json". A slash is not in the set allowed below, so an id cannot
  // point into another directory.
  if (id.size() < 6 || id.size() > 255 || id.front() == '.' || !id.ends_with(".json")) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

std::string label(const std::string& text) { return text.substr(0, kMaxLabel); }

std::string readWhole(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The text sits escaped inside JSON: at most six bytes per byte, plus the header.
  if (ec || size > 6 * BackupStore::kMaxText + 4096) throw DeviceError("Cannot read the backup " + path.filename().string());
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw DeviceError("Cannot read the backup " + path.filename().string());
  return bytes;
}

// The id comes from the file name and the size from the text itself; save writes neither into the
// document. A missing field gets its default, while one of the wrong type makes value() throw, and
// list then leaves the file out.
BackupRecord recordOf(const json& doc, std::string id) {
  if (!doc.is_object() || doc.value("format", "") != kFormat || !doc.contains("text") || !doc["text"].is_string())
    throw DeviceError("Not a Quorvex backup: " + id);
  BackupRecord r;
  r.id = std::move(id);
  r.model = doc.value("model", "");
  r.serial = doc.value("serial", "");
  r.reason = doc.value("reason", "");
  r.created = doc.value("created", "");
  r.fileName = doc.value("fileName", "");
  r.plain = doc.value("plain", false);
  r.size = doc["text"].get_ref<const std::string&>().size();
  return r;
}

std::string utcStamp(const std::chrono::system_clock::time_point& now, const char* format) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  // Room for 31 characters; the longest format used here gives 19. strftime leaves the buffer
  // unspecified when the result does not fit, so a longer format needs a larger one.
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &tm);
  return buffer;
}

}  // namespace

BackupStore::BackupStore(fs::path directory) : directory_(std::move(directory)) {}

fs::path BackupStore::pathOf(std::string_view id) const {
  if (!validId(id)) throw DeviceError("No backup named " + std::string(id.substr(0, 80)));
  return directory_ / std::string(id);
}

BackupRecord BackupStore::save(const BackupInput& input) {
  if (input.text.empty()) throw DeviceError("The backup is empty");
  if (input.text.size() > kMaxText) throw DeviceError("The backup is larger than 16 MiB");
  std::error_code ec;
  fs::create_directories(directory_, ec);
  if (ec) throw DeviceError("Cannot create the backup directory " + directory_.string() + ": " + ec.message());
  ::chmod(directory_.c_str(), 0700);  // settings may name the user's setup; keep them to the user

  // Read once, so the time in the file name and `created` agree.
  const auto now = std::chrono::system_clock::now();
  const std::string stem = nameSafe(input.model, "keyboard") + "_" + nameSafe(input.serial, "unknown") + "_" +
                           utcStamp(now, "%Y%m%d-%H%M%S") + "_" + nameSafe(input.reason, "backup");
  std::string id = stem + ".json";
  // Backups of one second with the same labels get "-2", "-3" and so on.
  for (int n = 2; fs::exists(directory_ / id, ec); ++n) id = stem + "-" + std::to_string(n) + ".json";

  BackupRecord r;
  r.id = id;
  r.model = label(input.model);
  r.serial = label(input.serial);
  r.reason = label(input.reason);
  // Milliseconds: two backups of one second still list in the order they were made.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char fraction[8];
  // The zero padding matters: list compares these strings, and 7 ms must give ".007Z" to sort
  // before ".120Z".
  std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(ms));
  r.created = utcStamp(now, "%Y-%m-%dT%H:%M:%S") + fraction;
  r.fileName = label(input.fileName);
  r.plain = input.plain;
  r.size = input.text.size();
  const json doc = {{"format", kFormat}, {"version", 1},          {"model", r.model},
                    {"serial", r.serial}, {"reason", r.reason},    {"created", r.created},
                    {"fileName", r.fileName}, {"plain", r.plain}, {"text", input.text}};
  writeFileReplacing((directory_ / id).string(), doc.dump());
  return r;
}

std::vector<BackupRecord> BackupStore::list() const {
  std::vector<std::pair<BackupRecord, fs::file_time_type>> found;
  std::error_code ec;
  // A directory that does not exist yet sets ec and gives an empty list.
  for (auto it = fs::directory_iterator(directory_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string id = it->path().filename().string();
    if (!validId(id) || it->is_symlink() || !it->is_regular_file()) continue;
    try {
      found.emplace_back(recordOf(parseJsonLimited(readWhole(it->path())), id), it->last_write_time());
    } catch (const std::exception&) {
      // Not one of ours, or damaged: it stays where it is and is not offered.
    }
  }
  // save writes `created` with a fixed width and in UTC, so string order is time order; equal
  // times fall back to the file's modification time.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.created != b.first.created ? a.first.created > b.first.created : a.second > b.second;
  });
  std::vector<BackupRecord> out;
  for (auto& [record, time] : found) out.push_back(std::move(record));
  return out;
}

std::pair<BackupRecord, std::string> BackupStore::read(std::string_view id) const {
  const fs::path path = pathOf(id);
  std::error_code ec;
  if (fs::is_symlink(path, ec) || !fs::is_regular_file(path, ec))
    throw DeviceError("No backup named " + std::string(id));
  json doc;
  try {
    doc = parseJsonLimited(readWhole(path));
  } catch (const JsonInputError& e) {
    throw DeviceError("The backup " + std::string(id) + " is damaged: " + e.what());
  }
  BackupRecord r = recordOf(doc, std::string(id));
  return {std::move(r), doc["text"].get<std::string>()};
}

void BackupStore::remove(std::string_view id) {
  const fs::path path = pathOf(id);
  std::error_code ec;
  if (fs::is_symlink(path, ec) || !fs::is_regular_file(path, ec))
    throw DeviceError("No backup named " + std::string(id));
  // remove returns false without an error when the file has vanished since the check; that counts
  // as a failure too.
  if (!fs::remove(path, ec) || ec) throw DeviceError("Cannot delete the backup " + std::string(id));
}

fs::path defaultBackupDirectory() { return appDirectories().data / "backups"; }

}  // namespace quorvex::host
