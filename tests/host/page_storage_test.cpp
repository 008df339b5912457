/*
 * Exercises several PageStorage objects on the same pair of files, each object standing for one
 * running copy of the application. Values must pass between copies through the files, with the
 * heartbeat in the runtime file and other keys in the persistent one. Leaving a scope plays the
 * end of a copy, whose destructor may remove only a heartbeat that is still its own. Real
 * processes are forked only where simultaneous writes matter.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "host_test_support.h"

namespace quorvex::host::testing {
namespace {

class PageStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = freshDir("storage"); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Only the top directory exists at the start, so the storage has to create these subdirectories
  // itself when it first writes.
  PageStoragePaths paths() const { return {dir / "config/Quorvex/page-storage.json", dir / "run/Quorvex/page-storage.json"}; }

  std::filesystem::path dir;
};

TEST_F(PageStorageTest, TwoCopiesSeeEachOthersValues) {
  PageStorage first(paths());
  // Built before anything is written, so the values it finds later can't come from a snapshot
  // taken at construction.
  PageStorage second(paths());
  first.setItem("plinth-starter-locale", "ko-KR");
  EXPECT_EQ(second.getItem("plinth-starter-locale"), "ko-KR");
  // The second copy finds the first one's heartbeat, which is how it knows it is not alone.
  first.setItem(kHeartbeatKey, "1700000000000");
  EXPECT_EQ(second.getItem(kHeartbeatKey), "1700000000000");
  second.removeItem("plinth-starter-locale");
  EXPECT_EQ(first.getItem("plinth-starter-locale"), std::nullopt);
  // What is left comes from the runtime file, which shows that items() covers both files.
  EXPECT_EQ(first.items(), (json{{kHeartbeatKey, "1700000000000"}}));
}

TEST_F(PageStorageTest, TheHeartbeatStaysOutOfTheConfigurationFile) {
  PageStorage storage(paths());
  storage.setItem("macroBatchEditTimeValue", "20");
  storage.setItem(kHeartbeatKey, "1");
  std::ifstream config(paths().persistent);
  const json persisted = json::parse(config);
  // Comparing the whole object also fails on a stray extra key, such as the heartbeat.
  EXPECT_EQ(persisted, (json{{"macroBatchEditTimeValue", "20"}}));
  std::ifstream runtime(paths().runtime);
  EXPECT_EQ(json::parse(runtime), (json{{kHeartbeatKey, "1"}}));
}

TEST_F(PageStorageTest, ConcurrentCopiesLoseNoWrites) {
  constexpr int kCopies = 3, kWrites = 40;
  std::vector<pid_t> children;
  for (int c = 0; c < kCopies; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child has to leave through _exit: returning would carry on in the test runner's copy and
    // let TearDown delete the directory under its siblings.
    if (pid == 0) {
      PageStorage storage(paths());
      for (int i = 0; i < kWrites; ++i) storage.setItem("k" + std::to_string(c) + "-" + std::to_string(i), "v");
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Keys run from k0-0 to k2-39, all distinct, so 3 * 40 = 120 must remain. A copy writing back a
  // stale view of the file would erase another's keys and lower the count.
  EXPECT_EQ(PageStorage(paths()).items().size(), static_cast<std::size_t>(kCopies * kWrites));
}

TEST_F(PageStorageTest, AnUnreadableFileIsSetAsideNotOverwrittenUnseen) {
  std::filesystem::create_directories(paths().persistent.parent_path());
  std::ofstream(paths().persistent) << "{broken";
  PageStorage storage(paths());
  // Broken JSON reads as having no value instead of throwing.
  EXPECT_EQ(storage.getItem("device"), std::nullopt);
  storage.setItem("device", "{}");
  EXPECT_EQ(storage.getItem("device"), "{}");
  // Looked at after the write above, so the original bytes must have survived it.
  std::ifstream aside(paths().persistent.string() + ".broken");
  std::string text((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{broken");
}

TEST_F(PageStorageTest, AnEndingCopyTakesItsHeartbeatWithItButKeepsEverythingElse) {
  {
    PageStorage first(paths());
    first.setItem("plinth-starter-locale", "ja_JP");
    first.setItem(kHeartbeatKey, "1700000000000");
    // A second beat makes the destructor recognise the latest value written, not just the first.
    first.setItem(kHeartbeatKey, "1700000000500");
  }
  // A copy started right after the first one ended finds no heartbeat, and the language is kept.
  PageStorage next(paths());
  EXPECT_EQ(next.getItem(kHeartbeatKey), std::nullopt);
  EXPECT_EQ(next.getItem("plinth-starter-locale"), "ja_JP");
}

TEST_F(PageStorageTest, AnEndingCopyLeavesAHeartbeatWrittenByAnotherCopy) {
  PageStorage second(paths());
  {
    PageStorage first(paths());
    first.setItem(kHeartbeatKey, "1700000000000");
    // The stored value now ends in 100 while the first copy last wrote one ending in 000, so its
    // destructor must leave it.
    second.setItem(kHeartbeatKey, "1700000000100");
  }
  EXPECT_EQ(second.getItem(kHeartbeatKey), "1700000000100");
  // A copy that only read the heartbeat (the refused second copy) removes nothing when it ends.
  { PageStorage reader(paths()); EXPECT_EQ(reader.getItem(kHeartbeatKey), "1700000000100"); }
  EXPECT_EQ(second.getItem(kHeartbeatKey), "1700000000100");
}

TEST_F(PageStorageTest, AHeartbeatRemovedByThePageIsNotRemovedAgainAtTheEnd) {
  PageStorage other(paths());
  {
    PageStorage first(paths());
    first.setItem(kHeartbeatKey, "1700000000000");
    // After this the first copy no longer owns a heartbeat. Comparing values alone at its end
    // would wrongly match the equal one written next.
    first.removeItem(kHeartbeatKey);
    // Another copy starts and writes the same value (same millisecond): still not the first's to remove.
    other.setItem(kHeartbeatKey, "1700000000000");
  }
  EXPECT_EQ(other.getItem(kHeartbeatKey), "1700000000000");
}

}  // namespace
}  // namespace quorvex::host::testing
