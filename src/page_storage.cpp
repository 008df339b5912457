/*
 * Keeps string values in two JSON files, picking the file by whether a key is in the runtime set.
 * Changes go through one path: create the directory, take the lock, read the object, alter one
 * key, then put a new file in place by rename. Reads take no lock, because the rename leaves them
 * either the whole old file or the whole new one. Values written to runtime keys are also
 * remembered in memory, so that the destructor can take back exactly those.
 */
#include "src/page_storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "util/json_limits.h"
#include "util/log.h"

namespace quorvex::host {

namespace fs = std::filesystem;

namespace {

// An advisory lock on FILE.lock for the duration of one read-modify-write.
class FileLock {
 public:
  // Locks a companion file, not the data file: each write replaces the data file by rename, so a
  // lock held on it would stay with the old file and not stop the next writer.
  explicit FileLock(const fs::path& file) {
    const std::string path = file.string() + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    // Blocks until the lock is free; a signal that interrupts the wait only starts it again.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
      }
    }
  }
  ~FileLock() { ::close(fd_); }  // closing releases the lock
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The stored object; an absent file is empty. A file that is not a JSON object is moved aside (so
// nothing is silently overwritten) and counts as empty.
nlohmann::json readObject(const fs::path& file, bool setAsideBroken) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nlohmann::json::object();
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json value;
  try {
    value = parseJsonLimited(text.str());
  } catch (const JsonInputError&) {
    // A parse error ends up on the same path as valid JSON of another kind, such as [1]: neither
    // is an object.
    value = nullptr;
  }
  if (value.is_object()) return value;
  // Only update passes true, as it holds the lock; a reader must not move a file that a writer may
  // be working on.
  if (setAsideBroken) {
    std::error_code ec;
    fs::rename(file, file.string() + ".broken", ec);
    logLine("page storage: " + file.string() + " was not readable and was set aside");
  }
  return nlohmann::json::object();
}

void writeAtomically(const fs::path& file, const std::string& text, bool durable) {
  // The temporary file sits beside the target, so the rename stays within one file system.
  const std::string temp = file.string() + ".tmp." + std::to_string(::getpid());
  // A leftover of an earlier process with this id goes first; whatever stands at the name then is
  // never followed or written through.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + temp + ": " + std::strerror(errno));
  std::size_t done = 0;
  // A write may take only part of the text: of 10 bytes with 4 written, the next round sends 6
  // from offset 4.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is copied first, since close and unlink may change errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      throw std::runtime_error("cannot write " + temp + ": " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  // The contents are flushed before the rename, so the name does not switch to data that is not
  // yet on disk.
  if (durable && ::fsync(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + temp + ": " + reason);
  }
  ::close(fd);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot replace " + file.string() + ": " + reason);
  }
}

}  // namespace

PageStoragePaths defaultPageStoragePaths(const EnvLookup& env) {
  const AppDirectories dirs = appDirectories(env);
  return {dirs.config / "page-storage.json", dirs.runtime / "page-storage.json"};
}

PageStorage::PageStorage(PageStoragePaths paths, std::set<std::string> runtimeKeys)
    : paths_(std::move(paths)), runtimeKeys_(std::move(runtimeKeys)) {}

PageStorage::~PageStorage() {
  for (const auto& [key, value] : ownRuntimeValues_) {
    try {
      // The remembered value is passed as the condition: if this copy wrote "5" and the file now
      // holds "9", the key stays. Each key has its own try, so one failure does not keep the
      // others from being removed.
      update(paths_.runtime, key, std::nullopt, &value);
    } catch (const std::exception& e) {
      logLine(std::string("page storage: could not remove ") + key + ": " + e.what());
    }
  }
}

const fs::path& PageStorage::fileFor(const std::string& key) const {
  return runtimeKeys_.count(key) ? paths_.runtime : paths_.persistent;
}

std::optional<std::string> PageStorage::getItem(const std::string& key) const {
  const nlohmann::json object = readObject(fileFor(key), false);
  const auto it = object.find(key);
  // A value that is not a string reads as missing.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void PageStorage::setItem(const std::string& key, const std::string& value) {
  update(fileFor(key), key, value);
  // Recorded only after the update succeeded; if it throws, the previous record stands.
  if (runtimeKeys_.count(key)) ownRuntimeValues_[key] = value;
}

void PageStorage::removeItem(const std::string& key) {
  update(fileFor(key), key, std::nullopt);
  ownRuntimeValues_.erase(key);
}

nlohmann::json PageStorage::items() const {
  nlohmann::json all = readObject(paths_.persistent, false);
  const nlohmann::json runtime = readObject(paths_.runtime, false);
  for (const auto& [key, value] : runtime.items()) {
    // Runtime values win over an entry of the same name in the persistent file, and other keys in
    // the runtime file are left out.
    if (runtimeKeys_.count(key)) all[key] = value;
  }
  return all;
}

void PageStorage::update(const fs::path& file, const std::string& key, const std::optional<std::string>& value,
                         const std::string* onlyIf) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw std::runtime_error("cannot create " + file.parent_path().string() + ": " + ec.message());
  FileLock lock(file);
  nlohmann::json object = readObject(file, true);
  // Compared under the same lock as the removal, so no other copy can write between the two.
  if (onlyIf) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>() != *onlyIf) return;
  }
  if (value) {
    object[key] = *value;
  } else {
    if (!object.contains(key)) return;
    object.erase(key);
  }
  // Invalid UTF-8 is replaced while dumping; the default handler would throw.
  const std::string text = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  writeAtomically(file, text, file != paths_.runtime);
}

}  // namespace quorvex::host
