#include "util/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "util/errors.h"

namespace quorvex {

namespace fs = std::filesystem;

namespace {

std::string randomSuffix() {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device source;
  std::string out;
  for (int i = 0; i < 12; ++i) out += digits[source() % 36];
  return out;
}

// Opens a new temporary file beside `target`; a name that exists (whatever it is) is skipped.
int createTemporary(const fs::path& target, fs::path& temp, mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = target.parent_path() / ("." + target.filename().string() + ".part-" + randomSuffix());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void writeFileReplacing(const std::string& path, std::string_view bytes) {
  const fs::path target(path);
  fs::path temp;
  int fd = -1;
  bool created = false;
  const auto fail = [&](const std::string& reason) {
    if (fd >= 0) ::close(fd);
    if (created) ::unlink(temp.c_str());
    throw DeviceError("Cannot write " + path + (reason.empty() ? "" : ": " + reason));
  };

  // The mode of the file being replaced; a link at the target is itself replaced, so its own
  // target's mode does not count.
  struct stat old {};
  const bool replacing = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacing ? (old.st_mode & 07777) : 0666;

  fd = createTemporary(target, temp, replacing ? 0600 : mode);
  if (fd < 0) fail(std::strerror(errno));
  created = true;
  // The umask does not apply to an explicit change: the old file's bits come back exactly.
  if (replacing && ::fchmod(fd, mode) != 0) fail(std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? std::strerror(errno) : "nothing written");
    done += static_cast<std::size_t>(n);
  }
  // On the disk before the name points at it, so a crash leaves the old file or the new one whole.
  if (::fsync(fd) != 0) fail(std::strerror(errno));
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) fail(std::strerror(errno));
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) fail(ec.message());
}

}  // namespace quorvex
