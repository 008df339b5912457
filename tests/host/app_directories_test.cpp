// Where the user's files live: the XDG directories, and the settings file beside the page storage
// in the one application directory, still found at its former place by a user who has it there.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "host_test_support.h"
#include "services/settings.h"
#include "util/app_dirs.h"

namespace quorvex::host::testing {
namespace {

// Builds an environment from a map, so the tests don't depend on the variables of the machine they
// run on. The returned function owns the map. A missing name gives nullopt while a name set to ""
// gives an empty string, which keeps unset and empty apart.
EnvLookup fixedEnvironment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(AppDirectories, FollowTheXdgVariablesElseTheHomeDirectory) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* config;
    const char* data;
    const char* cache;
    const char* runtime;
  };
  // The runtime directory falls back to the cache directory as already resolved: with
  // XDG_CACHE_HOME at /k and no XDG_RUNTIME_DIR both are /k/Quorvex. In the last row "conf" and
  // "run" are relative and the data value is empty, so the places under HOME are used.
  const Case cases[] = {
      {"home only", {{"HOME", "/home/u"}}, "/home/u/.config/Quorvex", "/home/u/.local/share/Quorvex",
       "/home/u/.cache/Quorvex", "/home/u/.cache/Quorvex"},
      {"every variable",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/k"},
        {"XDG_RUNTIME_DIR", "/run/user/1"}},
       "/c/Quorvex", "/d/Quorvex", "/k/Quorvex", "/run/user/1/Quorvex"},
      {"no runtime directory: the cache", {{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/k"}}, "/home/u/.config/Quorvex",
       "/home/u/.local/share/Quorvex", "/k/Quorvex", "/k/Quorvex"},
      {"relative or empty values do not count",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_DATA_HOME", ""}, {"XDG_RUNTIME_DIR", "run"}},
       "/home/u/.config/Quorvex", "/home/u/.local/share/Quorvex", "/home/u/.cache/Quorvex", "/home/u/.cache/Quorvex"},
  };
  for (const auto& c : cases) {
    const AppDirectories dirs = appDirectories(fixedEnvironment(c.env));
    EXPECT_EQ(dirs.config, c.config) << c.name;
    EXPECT_EQ(dirs.data, c.data) << c.name;
    EXPECT_EQ(dirs.cache, c.cache) << c.name;
    EXPECT_EQ(dirs.runtime, c.runtime) << c.name;
    // HOME is set in all four rows, so the configuration always has a place of its own.
    EXPECT_FALSE(dirs.configInSharedTemp) << c.name;
  }
}

// Gives each test an empty configuration directory. HOME names a place that should not exist, so
// settings can't come from the home directory of whoever runs the tests.
class SettingsPlace : public ::testing::Test {
 protected:
  void SetUp() override { dir = freshDir("settings-place"); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  EnvLookup env() const { return fixedEnvironment({{"HOME", "/nonexistent"}, {"XDG_CONFIG_HOME", dir.string()}}); }
  void writeSettings(const std::filesystem::path& file, const std::string& address) const {
    // Opening a stream doesn't create missing directories, so the parent is made first.
    std::filesystem::create_directories(file.parent_path());
    // A pair that begins with a string becomes a JSON object with one key. The temporary stream
    // closes at the end of the statement, so a load() right after it sees the full file.
    std::ofstream(file) << json{{"serviceBaseAddress", address}}.dump();
  }
  services::ServiceSettings load() const {
    // With no arguments and no QUORVEX_SETTINGS in env(), the address can come just from the file
    // found in the directory.
    std::vector<std::string> noArguments;
    return services::loadServiceSettings(noArguments, env());
  }

  std::filesystem::path dir;
};

TEST_F(SettingsPlace, TheSettingsFileSitsBesideThePageStorage) {
  const std::filesystem::path settings = services::defaultSettingsPath(env());
  EXPECT_EQ(settings, dir / "Quorvex" / "settings.json");
  // Compares the two parents, so moving either the settings or the page storage alone breaks the
  // test.
  EXPECT_EQ(settings.parent_path(), defaultPageStoragePaths(env()).persistent.parent_path());
}

TEST_F(SettingsPlace, ASettingsFileOnlyAtTheFormerPlaceIsStillRead) {
  // The former and current directories differ only in the case of the first letter, so the test
  // needs a file system that tells "quorvex" from "Quorvex".
  writeSettings(dir / "quorvex" / "settings.json", "https://former.example/api/v1");
  EXPECT_EQ(services::defaultSettingsPath(env()), (dir / "quorvex" / "settings.json").string());
  EXPECT_EQ(load().baseAddress, "https://former.example/api/v1");

  // Once the application directory holds one, that one counts.
  writeSettings(dir / "Quorvex" / "settings.json", "https://current.example/api/v1");
  // Both files exist now, and the former one is left in place but no longer read.
  EXPECT_EQ(services::defaultSettingsPath(env()), (dir / "Quorvex" / "settings.json").string());
  EXPECT_EQ(load().baseAddress, "https://current.example/api/v1");
}

// An explicit path goes before the XDG directory, which is set here too, and is returned as given
// without the test creating such a file.
TEST_F(SettingsPlace, QuorvexSettingsStillNamesTheFile) {
  const EnvLookup named = fixedEnvironment({{"XDG_CONFIG_HOME", dir.string()}, {"QUORVEX_SETTINGS", "/etc/q.json"}});
  EXPECT_EQ(services::defaultSettingsPath(named), "/etc/q.json");
}

}  // namespace
}  // namespace quorvex::host::testing
