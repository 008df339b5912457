/*
 * Tests the store that keeps each backup as a JSON file in one directory, first directly and then
 * through the bridge. save() returns a record whose id is the file name built from the labels, and
 * read() and remove() accept such an id. The tests work in directories of their own and check the
 * order of the list, the refusal of foreign names and files, and how errors reach a bridge client.
 */
#include "src/backup_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host_test_support.h"
#include "util/errors.h"

namespace quorvex::host {
namespace {

namespace fs = std::filesystem;
using testing::freshDir;

TEST(BackupStore, SavedBackupsAreListedNewestFirstReadBackAndRemoved) {
  // Neither "nested" nor the directory below it exists yet, so the first save has to create both.
  const fs::path dir = freshDir("backups") / "nested" / "backups";
  BackupStore store(dir);
  EXPECT_TRUE(store.list().empty());  // no directory yet: nothing, no error

  const BackupRecord first = store.save({"HE 87 Pro", "SN-01", "update", "keyboard_config.json", "{\"data\":\"one\"}", false});
  const BackupRecord second = store.save({"HE 87 Pro", "SN-01", "update", "keyboard_config.json", "{\"data\":\"two\"}", true});
  EXPECT_NE(first.id, second.id);  // same second, same labels: still two files
  // Searching backwards from position 0 can match just at the start, so this asks whether the id
  // begins with model and serial. Spaces in the model have become "-".
  EXPECT_EQ(first.id.rfind("HE-87-Pro_SN-01_", 0), 0u) << first.id;
  EXPECT_TRUE(first.id.ends_with("_update.json")) << first.id;
  // {"data":"one"} is 14 characters, so the size is that of the text alone, without what the file
  // stores around it.
  EXPECT_EQ(first.size, 14u);
  EXPECT_EQ(first.created.size(), 24u) << first.created;  // 2026-12-15T21:30:00.123Z

  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The mask removes the file type and leaves the permissions: the owner may do everything, others
  // nothing.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Something else in the directory is not offered.
  std::ofstream(dir / "notes.json") << "{\"format\":\"other\"}";
  // Valid JSON of another format and JSON that breaks off are both passed over; one bad file must
  // not make the whole list fail.
  std::ofstream(dir / "broken.json") << "{";
  const auto listed = store.list();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, second.id);
  EXPECT_TRUE(listed[0].plain);
  EXPECT_EQ(listed[1].model, "HE 87 Pro");

  const auto [record, text] = store.read(first.id);
  EXPECT_EQ(text, "{\"data\":\"one\"}");
  EXPECT_EQ(record.reason, "update");
  EXPECT_EQ(record.fileName, "keyboard_config.json");

  store.remove(first.id);
  EXPECT_EQ(store.list().size(), 1u);
  // An id that is gone is an error for reading and for removing, so a second removal is reported
  // and not ignored.
  EXPECT_THROW(store.read(first.id), DeviceError);
  EXPECT_THROW(store.remove(first.id), DeviceError);
}

// The page names backups only by the ids the store gave; nothing it sends reaches a path outside
// the directory, and the labels it sends become harmless file names.
TEST(BackupStore, NamesFromThePageNeverLeaveTheDirectory) {
  const fs::path root = freshDir("backups-names");
  BackupStore store(root / "backups");
  // The file carries the store's own format mark, so it is its place that gets it refused, not its
  // content.
  std::ofstream(root / "secret.json") << "{\"format\":\"quorvex-backup\",\"text\":\"outside\"}";
  // Nothing has been saved yet, so the directory is made by hand to hold the link.
  fs::create_directories(root / "backups");
  fs::create_symlink(root / "secret.json", root / "backups" / "linked.json");

  // The ids cover a parent path, an absolute path, a hidden file, a subdirectory, a link, another
  // extension and an empty name. Removal is tried with each as well, and the check after the loop
  // shows that the outside file survived.
  for (const char* id : {"../secret.json", "/etc/passwd", ".hidden.json", "a/b.json", "linked.json", "x.txt", ""}) {
    EXPECT_THROW(store.read(id), DeviceError) << id;
    EXPECT_THROW(store.remove(id), DeviceError) << id;
  }
  EXPECT_TRUE(fs::exists(root / "secret.json"));
  EXPECT_TRUE(store.list().empty());  // the link is not followed

  const BackupRecord r = store.save({"../../etc", "a/b\\c", "", "", "x", false});
  EXPECT_EQ(r.id.find('/'), std::string::npos);
  // Leading dots and slashes are dropped, and separators inside a label turn into "-": "../../etc"
  // gives "etc" and "a/b\c" gives "a-b-c".
  EXPECT_EQ(r.id.rfind("etc_a-b-c_", 0), 0u) << r.id;
  EXPECT_TRUE(fs::exists(root / "backups" / r.id));

  // Empty text is refused, and so is text one character longer than kMaxText.
  EXPECT_THROW(store.save({"m", "s", "r", "f", "", false}), DeviceError);
  EXPECT_THROW(store.save({"m", "s", "r", "f", std::string(BackupStore::kMaxText + 1, 'x'), false}), DeviceError);
}

TEST(BackupStore, BridgeMethodsSaveListReadAndRemove) {
  const fs::path dir = freshDir("backups-bridge");
  BackupStore store(dir);
  // The bridge gets a pointer to the store, so the store is declared first and is destroyed after
  // the core.
  testing::HostCore core({"magnetic-wired"}, {"browser"}, 200, [&](Bridge& bridge, app::Runtime&) { bridge.setBackupStore(&store); });
  testing::BridgeClient client;
  ASSERT_TRUE(client.connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin()));

  const nlohmann::json saved = client.call("backups.save", nlohmann::json::array({{{"model", "magnetic-wired"},
                                                                                   {"serial", "0001"},
                                                                                   {"reason", "import"},
                                                                                   {"fileName", "keyboard_config.json"},
                                                                                   {"text", "{}"},
                                                                                   {"plain", true}}}));
  // Stops the test on failure, since the id read next exists only in a successful answer.
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  const std::string id = saved["result"]["id"];
  const nlohmann::json listed = client.call("backups.list")["result"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], id);
  EXPECT_EQ(listed[0]["plain"], true);
  const nlohmann::json read = client.call("backups.read", nlohmann::json::array({id}));
  EXPECT_EQ(read["result"]["text"], "{}");
  // A refused id and a save without text come back as answers with "ok" false. The connection
  // survives them, as the removal that follows shows.
  EXPECT_EQ(client.call("backups.read", nlohmann::json::array({"../x.json"}))["ok"], false);
  EXPECT_EQ(client.call("backups.save", nlohmann::json::array({{{"model", "m"}}}))["ok"], false);
  EXPECT_EQ(client.call("backups.remove", nlohmann::json::array({id}))["ok"], true);
  EXPECT_TRUE(client.call("backups.list")["result"].empty());
}

}  // namespace
}  // namespace quorvex::host
