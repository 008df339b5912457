// Whole-file writes through a temporary file: links planted beside the target, the old file's
// permission bits, and failures that leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "util/errors.h"
#include "util/file_write.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

// Runs writeFileReplacing on real files and checks the target, its neighbours and the mode bits
// afterwards. The fixture gives each test an empty directory under the system's temporary path,
// named after the process id so that parallel processes don't collide; clearing it first drops
// what an aborted run with the same id left. Tests plant links, modes or directories there, make
// the call, then read the results back through the static helpers.
class FileWrite : public ::testing::Test {
 protected:
  FileWrite() : dir(fs::temp_directory_path() / ("qv_file_write_" + std::to_string(::getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~FileWrite() override { fs::remove_all(dir); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the caller goes on.
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static unsigned modeOf(const fs::path& path) {
    // lstat reports on a link itself, not on what it points to. The mask drops the file-type bits
    // and keeps permissions plus setuid, setgid and sticky.
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  fs::path dir;
};

TEST_F(FileWrite, ALinkPlantedAtTheTemporaryNameIsNotWrittenThrough) {
  const fs::path victim = dir / "victim.txt";
  const fs::path target = dir / "out.json";
  write(victim, "precious");
  // The names a writer could be expected to use beside the target: none may be followed.
  fs::create_symlink(victim, dir / (".out.json.part-" + std::to_string(::getpid())));
  fs::create_symlink(victim, dir / ".out.json.tmp");

  writeFileReplacing(target.string(), "new content");

  EXPECT_EQ(read(victim), "precious");
  EXPECT_EQ(read(target), "new content");
  EXPECT_FALSE(fs::is_symlink(target));
}

TEST_F(FileWrite, AReplacedFileKeepsItsPermissionBits) {
  for (const unsigned mode : {0600u, 0640u, 0644u, 0660u}) {
    SCOPED_TRACE(mode);
    const fs::path target = dir / "config.json";
    write(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    writeFileReplacing(target.string(), "new");
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(modeOf(target), mode);
  }
}

TEST_F(FileWrite, ANewFileFollowsTheUmask) {
  // The umask belongs to the whole process, so it is restored before the check. 0666 without 022
  // gives 0644.
  const mode_t old = ::umask(022);
  writeFileReplacing((dir / "fresh.json").string(), "x");
  ::umask(old);
  EXPECT_EQ(modeOf(dir / "fresh.json"), 0644u);
}

TEST_F(FileWrite, ALinkAtTheTargetIsReplacedNotFollowed) {
  const fs::path victim = dir / "victim.txt";
  write(victim, "precious");
  fs::create_symlink(victim, dir / "out.json");
  writeFileReplacing((dir / "out.json").string(), "new");
  EXPECT_EQ(read(victim), "precious");
  EXPECT_EQ(read(dir / "out.json"), "new");
  EXPECT_FALSE(fs::is_symlink(dir / "out.json"));
}

TEST_F(FileWrite, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const fs::path target = dir / "busy";
  fs::create_directories(target / "inside");  // a directory cannot be replaced by a file
  EXPECT_THROW(writeFileReplacing(target.string(), "x"), DeviceError);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // Any leftover temporary file would appear here as a second name.
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "busy");
  EXPECT_THROW(writeFileReplacing((dir / "missing" / "x.json").string(), "x"), DeviceError);
}

}  // namespace
}  // namespace quorvex
