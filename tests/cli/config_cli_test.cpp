// quorvexctl export, import and online, in process, against virtual keyboards and the fake
// online service.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "cli/cli_app.h"
#include "cli_run.h"
#include "services/online/online_client.h"

namespace quorvex::cli {
namespace {

using testing::runWith;

// Checks the configuration and online commands by running them through runWith and comparing the
// exit code, the two output streams and the files they leave in the temporary directory. An export
// made by one run is the input of a later import, so the export has to succeed before the import
// means anything. The online test replaces the network with the fake service, except in its last
// run, which has no service to ask.
class ConfigCli : public testing::TempDirTest {
 protected:
  ConfigCli() : TempDirTest("config-cli") {}
};

TEST_F(ConfigCli, ExportThenImportIntoAFreshKeyboard) {
  const auto exported = runWith({"--virtual", "magnetic-wired", "export", path("config.json")});
  ASSERT_EQ(exported.code, kExitOk) << exported.err;
  const auto outer = nlohmann::json::parse(read("config.json"));
  // The exported file is an object with the single member "data". Encrypted, that member is a
  // string; with --no-encrypt it is the document itself, as the next test reads it.
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_TRUE(outer["data"].is_string());
  // Progress goes to the error stream, while the closing message of an import goes to standard
  // output.
  EXPECT_NE(exported.err.find("Exporting 100%"), std::string::npos);

  const auto imported = runWith({"--virtual", "magnetic-wired", "import", path("config.json")});
  EXPECT_EQ(imported.code, kExitOk) << imported.err;
  EXPECT_NE(imported.out.find("Imported the configuration"), std::string::npos);
}

TEST_F(ConfigCli, UnencryptedExportHoldsTheDocument) {
  const auto r = runWith({"--virtual", "magnetic-wired", "export", path("plain.json"), "--no-encrypt"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const auto outer = nlohmann::json::parse(read("plain.json"));
  EXPECT_EQ(outer["data"]["version"], "v2");
  EXPECT_EQ(outer["data"]["system"]["keyboardName"], "Virtual HE104");
  EXPECT_EQ(runWith({"--virtual", "magnetic-wired", "import", path("plain.json"), "--no-encrypt"}).code, kExitOk);
}

TEST_F(ConfigCli, RefusedImportsSayWhy) {
  // This export comes from magnetic-wired and is shared by the cases below: the other model, the
  // other passphrase and the unknown option all need a file that is good in itself.
  ASSERT_EQ(runWith({"--virtual", "magnetic-wired", "export", path("config.json")}).code, kExitOk);
  write("not_json.json", "keyboard");
  // The export above used the default settings, so a passphrase given through --settings cannot
  // match. The import then reports an invalid file, with the same text as for a file that is not
  // JSON.
  write("other_passphrase.json", R"({"serviceTimeoutMs": 5000, "configPassphrase": "Zz7tQwZk2NbVx9HcMe4J"})");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {"another model", {"--virtual", "tri-mode", "import", path("config.json")}, "Import failed: The file was exported from a different keyboard model. (导入的键盘型号与当前键盘型号不一致)\n"},
      {"not JSON", {"--virtual", "magnetic-wired", "import", path("not_json.json")}, "Import failed: The file is not a valid configuration file. (解析文件失败: "},
      {"other passphrase",
       {"--virtual", "magnetic-wired", "import", path("config.json"), "--settings", path("other_passphrase.json")},
       "Import failed: The file is not a valid configuration file. (解析文件失败: "},
      {"missing file", {"--virtual", "magnetic-wired", "import", path("missing.json")}, "Import failed: The file could not be read. (读取文件失败)\n"},
  };
  for (const auto& c : cases) {
    const auto r = runWith(c.args);
    EXPECT_EQ(r.code, kExitFailed) << c.name;
    // rfind with position 0 tests the start only, so the message has to open the error stream.
    // Expectations that end in ": " leave the parser's own detail after them open.
    EXPECT_EQ(r.err.rfind(c.expected, 0), 0u) << c.name << ": " << r.err;
  }
  // A missing FILE and an unknown option are usage errors, with a code of their own, even though
  // config.json itself would import.
  EXPECT_EQ(runWith({"--virtual", "magnetic-wired", "export"}).code, kExitUsage);
  EXPECT_EQ(runWith({"--virtual", "magnetic-wired", "import", path("config.json"), "--force"}).code, kExitUsage);
}

TEST_F(ConfigCli, OnlineCommandsAgainstTheFakeService) {
  // The pack's description is printed as JSON while its image goes to the named file, so both are
  // checked.
  const auto pack = runWith({"--virtual", "magnetic-wired", "online", "--fake-service", "firmware-pack", path("fw.bin")});
  ASSERT_EQ(pack.code, kExitOk) << pack.err;
  EXPECT_EQ(nlohmann::json::parse(pack.out)["firmware"]["firmware_version"], "v1.3.0.0");
  EXPECT_EQ(std::filesystem::file_size(path("fw.bin")), 65536u);
  EXPECT_EQ(read("fw.bin").substr(0, 4), "QVFW");

  const auto groups = runWith({"--virtual", "magnetic-wired", "online", "--fake-service", "axis-list-v3"});
  ASSERT_EQ(groups.code, kExitOk) << groups.err;
  EXPECT_TRUE(nlohmann::json::parse(groups.out).is_array());

  // No --virtual here: axis-list runs without a keyboard. The fault pairs a service path with the
  // HTTP status it answers, and the message for 404 is compared whole.
  const auto fault = runWith({"online", "--fake-service", "--fake-fault", "/getAxisList=404", "axis-list"});
  EXPECT_EQ(fault.code, kExitFailed);
  EXPECT_EQ(fault.err, "请求错误，未找到该资源\n");

  const auto offline = runWith({"online", "axis-list", "--service-url", ""});
  EXPECT_EQ(offline.code, kExitFailed);
  // Comparing with the constant keeps the test in step with the service's own wording.
  EXPECT_EQ(offline.err, std::string(services::kOfflineText) + "\n");
}

}  // namespace
}  // namespace quorvex::cli
