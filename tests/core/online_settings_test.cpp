// Service settings: defaults, settings file, environment and command line, in that precedence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "services/settings.h"

namespace quorvex::services {
namespace {

// Checks how service settings are put together from defaults, a JSON file, environment variables
// and command line arguments. Variables come from a map behind a GetEnv function, so the real
// environment plays no part. One test runs the full load with layers that overlap; another feeds
// bad input to each layer's own function.
GetEnv envOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The process id in the file name keeps test processes running side by side apart. Removing a file
// that was never written is no error.
class SettingsFile : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(path); }
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // loaded; a second write replaces the first.
  void write(const std::string& text) { std::ofstream(path) << text; }
  std::string path = (std::filesystem::temp_directory_path() / ("qv_settings_" + std::to_string(::getpid()) + ".json")).string();
};

TEST(ServiceSettingsDefaults, KeyPassphraseAndTimeout) {
  const ServiceSettings s;
  EXPECT_EQ(s.apiKey, "A1B09F48C42AF8F05A054FB23034F5D7");
  EXPECT_EQ(s.configPassphrase, "Lr9nMkFp0BaJu3NiNx1R");
  EXPECT_EQ(s.timeoutMs, 5000);
  EXPECT_TRUE(s.baseAddress.empty());
}

TEST_F(SettingsFile, FileThenEnvironmentThenCommandLine) {
  write(R"({"serviceBaseAddress":"https://file.example/api/v1","serviceApiKey":"FILEKEY","serviceTimeoutMs":3000,
            "configPassphrase":"FilePassphrase000001"})");
  std::vector<std::string> args = {"export", "--service-url", "https://cli.example/api/v1", "out.json"};
  const ServiceSettings s = loadServiceSettings(
      args, envOf({{"QUORVEX_SETTINGS", path}, {"QUORVEX_SERVICE_TIMEOUT_MS", "2500"}, {"QUORVEX_SERVICE_API_KEY", "ENVKEY"}}));
  EXPECT_EQ(s.baseAddress, "https://cli.example/api/v1");
  EXPECT_EQ(s.apiKey, "ENVKEY");
  EXPECT_EQ(s.timeoutMs, 2500);
  EXPECT_EQ(s.configPassphrase, "FilePassphrase000001");
  // The option and its value are taken out, leaving the other arguments in order.
  EXPECT_EQ(args, (std::vector<std::string>{"export", "out.json"}));
}

TEST_F(SettingsFile, BadValuesAreRefusedWithTheirName) {
  write(R"({"serviceTimeoutMs":"soon"})");
  ServiceSettings s;
  EXPECT_THROW(applySettingsFile(s, path), std::runtime_error);
  write("not json");
  EXPECT_THROW(applySettingsFile(s, path), std::runtime_error);
  // Trailing characters are refused; 12x is not read as 12.
  EXPECT_THROW(applyEnvironment(s, envOf({{"QUORVEX_SERVICE_TIMEOUT_MS", "12x"}})), std::runtime_error);
  std::vector<std::string> missing = {"--service-url"};
  EXPECT_THROW(applyCommandLine(s, missing), std::invalid_argument);
  applySettingsFile(s, "/nonexistent/settings.json");  // a missing file changes nothing
  // All calls share s, so this also shows that the refused timeouts left the default in place.
  EXPECT_EQ(s.timeoutMs, 5000);
}

}  // namespace
}  // namespace quorvex::services
