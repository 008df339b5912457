// quorvexctl end to end, in process, against virtual keyboards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "cli/keycode_names.h"
#include "cli_run.h"

namespace quorvex::cli {
namespace {

using testing::runWith;
using testing::TempFile;

// The fragments include the column spacing, so a change in the layout of info fails here as well
// as a wrong value.
TEST(Cli, InfoShowsTheVirtualKeyboardsIdentity) {
  auto r = runWith({"--virtual", "magnetic-wired", "info"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("Protocol:   1.2.1.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("subType 0 (MagneticAxisWired)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1ca6:1c18, usage page 0xffb0"), std::string::npos) << r.out;
}

TEST(Cli, InfoAsJsonCarriesCapabilities) {
  auto r = runWith({"--virtual", "bootloader", "--json", "info"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // Parsing the whole output also proves that nothing but the JSON document goes to standard
  // output.
  auto doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["deviceInfo"]["runModeVersion"], 255);
  EXPECT_EQ(doc["capabilities"]["bootLoader"], true);
}

TEST(Cli, ListWithoutKeyboardsSaysSoAndSucceeds) {
  auto r = runWith({"list"});
  EXPECT_EQ(r.code, kExitOk);
  // Compared whole, so an added heading or hint would fail; an empty list is a success, not an
  // error.
  EXPECT_EQ(r.out, "No keyboard found.\n");
}

TEST(Cli, ListShowsEveryInterfaceWithIndexAndUsagePage) {
  auto r = runWith({"--virtual", "magnetic-wired", "--virtual", "tri-mode", "list"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // Two keyboards give three lines: rows stand for interfaces, and one keyboard can have more than
  // one. There is no heading, since the output must begin with index 0.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  EXPECT_EQ(r.out.rfind("0  ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("0xff80"), std::string::npos) << r.out;
}

TEST(Cli, OpsListsOperationsWithTheirArguments) {
  auto r = runWith({"ops"});
  ASSERT_EQ(r.code, kExitOk);
  // The empty parentheses matter: an operation without arguments still shows its list.
  EXPECT_NE(r.out.find("getProtocolVersion()"), std::string::npos);
  EXPECT_NE(r.out.find("init(id: string)"), std::string::npos);
}

TEST(Cli, OpsAsJsonDescribesEveryOperationOnceWithItsProgressFlag) {
  auto r = runWith({"--json", "ops"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const auto ops = nlohmann::json::parse(r.out);
  ASSERT_TRUE(ops.is_array());
  std::map<std::string, nlohmann::json> byName;
  for (const auto& op : ops) {
    // emplace reports false when the name is already there, which is how a duplicate shows up.
    EXPECT_TRUE(byName.emplace(op.at("name").get<std::string>(), op).second) << "twice: " << op.at("name");
  }
  // The device operations, the configuration files, the online service and the media helpers.
  for (const char* name : {"init", "exportConfiguration", "importNOEncryptConfiguration", "onlineGetAxisListV3",
                           "onlineDownloadFirmware", "convertToKeyboardWav"}) {
    EXPECT_TRUE(byName.count(name)) << name;
  }
  // Indexing a missing name inserts a null entry, so an operation that has gone fails its
  // comparison without ending the test.
  EXPECT_EQ(byName["init"]["args"], "(id: string)");
  EXPECT_EQ(byName["upgrade"]["progress"], true);
  EXPECT_EQ(byName["updateVoiceFile"]["progress"], true);
  EXPECT_EQ(byName["getProtocolVersion"]["progress"], false);
  EXPECT_EQ(byName["onlineGetAxisList"]["progress"], false);
}

TEST(Cli, CallPrintsTheResultAsJson) {
  auto r = runWith({"--virtual", "gamepad", "call", "getDeviceFeature"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // A different model from the other tests, chosen so that the nested gamepad flag is true.
  EXPECT_EQ(nlohmann::json::parse(r.out)["extendedFunctions"]["gamepad"], true);
}

TEST(Cli, UsageErrorsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each row pairs a command line with text that must appear in the error output. The unknown
  // model expects "magnetic-wired", so the message has to name a model that does exist. Index 7 is
  // well formed but matches nothing when one virtual keyboard is given, and counts as a usage
  // error too.
  const std::vector<Case> cases{
      {{"--virtual", "magnetic-wired", "call", "noSuchOperation"}, "Unknown operation noSuchOperation"},
      {{"--virtual", "magnetic-wired", "call", "init", "{\"id\":"}, "not valid JSON"},
      {{"--virtual", "no-such-model", "list"}, "magnetic-wired"},
      {{"--timeout-ms", "soon", "list"}, "--timeout-ms"},
      {{"--bogus", "list"}, "Unknown option --bogus"},
      {{}, "No command given"},
      {{"--virtual", "magnetic-wired", "--device", "7", "info"}, "No keyboard with index 7"},
  };
  for (const auto& c : cases) {
    auto r = runWith(c.args);
    // EXPECT and not ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(r.code, kExitUsage) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << "stderr: " << r.err;
  }
}

TEST(Cli, TraceShowsTheRequestThenTheReply) {
  const TempFile trace("trace.trace");
  auto r = runWith({"--virtual", "magnetic-wired", "--trace", trace.str(), "call", "getProtocolVersion"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  auto lines = trace.lines();
  // Stops here when lines are missing, as the next checks index them; further lines are allowed.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("out 01 01 00 ", 0), 0u) << lines[0];
  // The last four bytes checked, 01 02 01 00, are the same numbers that the info test expects as
  // protocol 1.2.1.0.
  EXPECT_EQ(lines[1].rfind("in 01 01 01 02 01 00 ", 0), 0u) << lines[1];
}

TEST(Cli, SilentKeyboardFailsWithTimeoutAfterThreeWritesASecondApart) {
  const TempFile trace("silent.trace");
  auto r = runWith({"--virtual", "magnetic-wired:silent=1", "--trace", trace.str(), "call", "getProtocolVersion"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_EQ(r.err, "getProtocolVersion failed: The keyboard did not answer in time.\n");
  auto lines = trace.lines();
  // Exactly three lines means three writes and no reply in the trace.
  ASSERT_EQ(lines.size(), 3u);
  std::vector<long long> times;
  for (const auto& line : lines) {
    // The last field of a line is its time, so it is cut off before the comparison; the rest must
    // match the first line byte for byte.
    EXPECT_EQ(line.substr(0, line.rfind(' ')), lines[0].substr(0, lines[0].rfind(' '))) << "identical writes";
    times.push_back(std::stoll(line.substr(line.rfind(' ') + 1)));
  }
  for (std::size_t i = 1; i < times.size(); ++i) {
    // Times of 0, 1010 and 2005 give gaps of 1010 and 995, which pass; a gap of 1300 would not.
    // The waits are real, so this test takes about two seconds.
    EXPECT_NEAR(static_cast<double>(times[i] - times[i - 1]), 1000.0, 250.0);
  }
}

TEST(Cli, KeysPrintsALayerAsAGridOfNames) {
  auto r = runWith({"--virtual", "magnetic-wired", "keys"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out.rfind("Main layer\nEsc", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("F12"), std::string::npos) << r.out;
  // One title line and six rows, the same six that the JSON form must have below.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7) << r.out;

  auto json = runWith({"--virtual", "magnetic-wired", "--json", "keys", "1"});
  ASSERT_EQ(json.code, kExitOk) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["layer"], 1);
  ASSERT_EQ(doc["rows"].size(), 6u);
  // Ties the printed name to the keycode beside it, so the grid and keyName cannot drift apart.
  for (const auto& key : doc["rows"][0]) EXPECT_EQ(key["name"], keyName(key["keycode"])) << key.dump();

  // Too high, not a number, and negative: all three get the same message, and "-1" must not be
  // reported as an unknown option.
  for (const char* bad : {"4", "main", "-1"}) {
    auto refused = runWith({"--virtual", "magnetic-wired", "keys", bad});
    EXPECT_EQ(refused.code, kExitUsage) << bad;
    EXPECT_NE(refused.err.find("one layer number from 0"), std::string::npos) << refused.err;
  }
}

TEST(KeycodeNames, CatalogueNamesCombinationsAndUnknownCodes) {
  // In a combination the low byte is the key and the high byte the modifiers: 0x1106 is Ctrl
  // (0x11) with C (0x06), and 0x1F04 is all four with A (0x04). A catalogue name wins over
  // spelling out: 0x1329 ends in Esc's 0x29 but is "WTMG". A low byte without a name is shown in
  // decimal, as 0xFF becomes "key 255", and a code that fits nothing is shown in hex.
  const std::pair<int, const char*> cases[] = {
      {0x0000, "-"},          {0x0004, "A"},          {0x0029, "Esc"},     {0xF101, "Fn1"},
      {0x1106, "Ctrl+C"},     {0x1329, "WTMG"},       {0x1F04, "Win+Alt+Shift+Ctrl+A"},
      {0x1A29, "Win+Shift+Esc"}, {0x11FF, "Ctrl+key 255"}, {0x20E9, "Vol+"},   {0xF50F, "M15"},
      {0x9999, "0x9999"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(keyName(code), name) << code;
  // The size is pinned, so adding or dropping a catalogue entry means changing this number too.
  EXPECT_EQ(keycodeCatalogue()["entries"].size(), 286u);
}

TEST(CliArguments, EachArgumentIsOneJsonValueOrAString) {
  EXPECT_EQ(parseCallArgument("5"), 5);
  EXPECT_EQ(parseCallArgument("true"), true);
  EXPECT_EQ(parseCallArgument("null"), nullptr);
  // Text that is not JSON is taken as a string, so simple names need no quotes.
  EXPECT_EQ(parseCallArgument("Config2"), "Config2");
  EXPECT_EQ(parseCallArgument("\"quoted\""), "quoted");
  EXPECT_EQ(parseCallArgument("{\"row\":1}"), (nlohmann::json{{"row", 1}}));
  EXPECT_EQ(parseCallArgument("[1,2]"), nlohmann::json::array({1, 2}));
  // Text that opens an object, an array or a quoted string but does not close it is refused;
  // passing it on as a plain string would hide the typing error.
  EXPECT_THROW(parseCallArgument("{\"row\":"), UsageError);
  EXPECT_THROW(parseCallArgument("[1,"), UsageError);
  EXPECT_THROW(parseCallArgument("\"open"), UsageError);
}

}  // namespace
}  // namespace quorvex::cli
