// The host's own services on the bridge: file dialogs, the fake online service switch and adding
// a keyboard through the chooser.
#include <gtest/gtest.h>

#include <fstream>

#include "host_test_support.h"

namespace quorvex::host::testing {
namespace {

// A stand-in for the desktop's dialogs: answers each request with the next prepared path
// (nothing: cancelled) and keeps the requests.
struct ScriptedDialogs {
  // Used up from the front, one per request, so a test lists them in the order of its calls.
  std::vector<std::optional<std::string>> answers;
  // In order of arrival, cancelled ones included, so its size tells how often the user was asked.
  std::vector<FileDialogRequest> requests;

  FileDialogFn fn() {
    // The callback holds a pointer to this object, which must stay in place for as long as the
    // bridge can call it.
    return [this](FileDialogRequest request) -> Awaitable<std::optional<std::string>> {
      requests.push_back(std::move(request));
      std::optional<std::string> answer;
      // A list that has run out answers like a cancel; front() on an empty vector would be
      // undefined.
      if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
      }
      co_return answer;
    };
  }
};

// Runs a host in native mode whose dialogs are scripted. The order of the members matters: core's
// setup callback uses dialogs, so dialogs has to be built before core and destroyed after it.
class FileDialogTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = freshDir("file-dialogs");
  ScriptedDialogs dialogs;
  HostCore core{{"magnetic-wired"}, BridgeSettings{"native"}, 200,
                [this](Bridge& bridge, app::Runtime&) { bridge.setFileDialogs(dialogs.fn()); }};
  BridgeClient client;

  void SetUp() override { ASSERT_TRUE(client.connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin())); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Reads raw bytes, whitespace included; a file that cannot be opened gives an empty string.
  std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(FileDialogTest, OpenReadsTheChosenFileAndCancelGivesNull) {
  const auto file = dir / "image.bin";
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  // The temporary stream closes with the statement, so the bytes are written out before the call.
  std::ofstream(file, std::ios::binary) << std::string("\x00\x01\xff", 3);
  dialogs.answers = {file.string(), std::nullopt};
  const json opened = client.call("file.open", json::array({{{"title", "Firmware"},
                                                            {"filters", {{{"name", "Firmware"}, {"extensions", {"bin", "b/n", 7}}}}}}}));
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  // Base64 of 00 01 ff: the 24 bits split into 0, 0, 7 and 63, which are A, A, H and /.
  EXPECT_EQ(opened["result"], (json{{"name", "image.bin"}, {"size", 3}, {"bytes", "AAH/"}}));
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_FALSE(dialogs.requests[0].save);
  EXPECT_EQ(dialogs.requests[0].title, "Firmware");
  ASSERT_EQ(dialogs.requests[0].filters.size(), 1u);
  // Only plain extensions reach the dialog's patterns.
  EXPECT_EQ(dialogs.requests[0].filters[0].extensions, std::vector<std::string>{"bin"});

  EXPECT_EQ(client.call("file.open")["result"], nullptr);
  EXPECT_EQ(client.call("app.info")["result"]["fileDialogs"], true);
}

// By reference the host keeps the file and the page names it in later calls: the bytes come back
// to an operation exactly, and never cross the bridge as text.
TEST_F(FileDialogTest, OpenByReferenceKeepsTheFileForLaterCalls) {
  const auto file = dir / "anim.gif";
  std::string content("GIF89a");
  // 7 and 256 share no factor, so each run of 256 steps goes through every byte value, including
  // zeros and bytes that are not valid UTF-8 text.
  for (int i = 0; i < 3000; ++i) content.push_back(static_cast<char>(i * 7));
  std::ofstream(file, std::ios::binary) << content;
  const auto copy = dir / "copy.gif";
  dialogs.answers = {file.string(), copy.string()};
  const json opened = client.call("file.open", json::array({{{"byReference", true}}}));
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  const json result = opened["result"];
  EXPECT_EQ(result["name"], "anim.gif");
  EXPECT_EQ(result["size"], content.size());
  EXPECT_FALSE(result.contains("bytes"));
  ASSERT_TRUE(result["file"].is_string());
  EXPECT_EQ(*core.bridge().chosenFiles().atPath(std::string(kChosenFilePath) + result["file"].get<std::string>()), content);

  // The marker takes the place of the Base64 text, and the second prepared path receives the file.
  const json saved = client.call("file.save", json::array({json::object(), {{"$file", result["file"]}}}));
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  EXPECT_EQ(slurp(copy), content);

  const json gone = client.call("file.save", json::array({json::object(), {{"$file", "not-kept"}}}));
  EXPECT_EQ(gone["ok"], false);
  EXPECT_EQ(gone["error"]["message"], kChosenFileGone);
  EXPECT_EQ(dialogs.requests.size(), 2u) << "a refused call asks nothing";
}

TEST_F(FileDialogTest, OpenRefusesWhatCannotBeRead) {
  const auto huge = dir / "huge.bin";
  std::ofstream(huge, std::ios::binary).put('x');
  std::filesystem::resize_file(huge, kMaxOpenFileBytes + 1);  // sparse: costs no disk
  // One answer per call, in the same order as the cases below; the two lists have to change
  // together.
  dialogs.answers = {huge.string(), (dir / "missing.bin").string(), dir.string()};
  const struct {
    const char* what;
    const char* text;
  } cases[] = {{"too large", "The file is too large"}, {"missing", "not a file"}, {"a directory", "not a file"}};
  for (const auto& c : cases) {
    const json reply = client.call("file.open");
    EXPECT_EQ(reply["ok"], false) << c.what;
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.text), std::string::npos) << c.what << ": " << reply.dump();
  }
}

TEST_F(FileDialogTest, SaveWritesTheBytesWhereChosen) {
  const auto target = dir / "config.json";
  // Longer than the two bytes saved over it, so a write that did not truncate would leave a tail.
  std::ofstream(target) << "older";
  dialogs.answers = {target.string(), std::nullopt, (dir / "no/such/dir/x.json").string()};
  // e30= is Base64 for the two characters {}.
  const json saved = client.call("file.save", json::array({{{"suggestedName", "config.json"}}, "e30="}));
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  EXPECT_EQ(saved["result"]["name"], "config.json");
  EXPECT_EQ(slurp(target), "{}");
  EXPECT_TRUE(dialogs.requests[0].save);
  EXPECT_EQ(dialogs.requests[0].suggestedName, "config.json");

  // Cancelled: null, nothing written.
  EXPECT_EQ(client.call("file.save", json::array({json::object(), "AAAA"}))["result"], nullptr);
  EXPECT_EQ(slurp(target), "{}");
  // A place that cannot be written: an error, and no leftovers.
  const json failed = client.call("file.save", json::array({json::object(), "AAAA"}));
  EXPECT_EQ(failed["ok"], false);
  // The directory holds config.json alone; a partial or temporary file would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// No answers are prepared. The proof is that the request list stays empty, so a refusal that came
// only after a dialog would fail the test.
TEST_F(FileDialogTest, SaveChecksItsArgumentsBeforeAskingTheUser) {
  const json cases[] = {json::array({json::object()}),                            // no bytes
                        json::array({json::object(), "not base64!"}),            // bad bytes
                        json::array({{{"suggestedName", "../up.json"}}, "e30="})};  // a path, not a name
  for (const json& params : cases) {
    EXPECT_EQ(client.call("file.save", params)["ok"], false) << params.dump();
  }
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST(BridgeFiles, BrowserModeLeavesFilesToTheBrowser) {
  HostCore core({"magnetic-wired"});
  BridgeClient client;
  ASSERT_TRUE(client.connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin()));
  EXPECT_EQ(client.call("app.info")["result"]["fileDialogs"], false);
  // AAAA is valid Base64, so file.save is refused for the mode and not for its arguments.
  for (const char* method : {"file.open", "file.save"}) {
    const json reply = client.call(method, json::array({json::object(), "AAAA"}));
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["message"], "File dialogs belong to the browser in browser mode");
  }
}

TEST(BridgeOnline, FakeServiceSwitchesTheOnlineOperationsAndBack) {
  HostCore core({"magnetic-wired"});
  BridgeClient client;
  ASSERT_TRUE(client.connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin()));
  const json before = client.call("online.fakeService")["result"];
  EXPECT_EQ(before["fake"], false);

  const json on = client.call("online.fakeService", json::array({true}))["result"];
  EXPECT_EQ(on["fake"], true);
  EXPECT_EQ(on["online"], true);
  EXPECT_EQ(on["baseAddress"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u) << on.dump();
  const json axes = client.call("onlineGetAxisList");
  ASSERT_EQ(axes["ok"], true) << axes.dump();
  EXPECT_FALSE(axes["result"].empty());

  const json off = client.call("online.fakeService", json::array({false}))["result"];
  EXPECT_EQ(off, before);
  // A string is refused rather than read as true.
  EXPECT_EQ(client.call("online.fakeService", json::array({"yes"}))["ok"], false);
}

TEST(BridgeChooser, AddingAKeyboardOffersOnlyTheNewOne) {
  HostCore core({"magnetic-wired", "legacy"});
  BridgeClient client;
  ASSERT_TRUE(client.connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin()));
  // Permit the first keyboard only.
  const int id = 1;
  // Sent by hand because call() answers the chooser itself, and this test must pick just one of
  // the two keyboards.
  client.sendText(json{{"id", id}, {"method", "getDevices"}, {"params", json::array()}}.dump());
  json listed;
  // getDevices waits for the choice, so the loop serves the question first and passes over other
  // messages, such as the reply to chooser.reply with its id c.
  for (;;) {
    json message = client.read();
    if (message.value("event", "") == "chooseDevice") {
      ASSERT_EQ(message["payload"]["devices"].size(), 2u);
      // The parameters are the question's id and the list of chosen positions: [0] permits the
      // first keyboard.
      client.sendText(json{{"id", "c"}, {"method", "chooser.reply"}, {"params", {message["payload"]["requestId"], {0}}}}.dump());
    } else if (message.contains("id") && message["id"] == id) {
      listed = message;
      break;
    }
  }
  ASSERT_EQ(listed["result"].size(), 1u) << listed.dump();

  // Drops what came before, so the count below covers requestDevice alone.
  client.events.clear();
  const json added = client.call("requestDevice");
  ASSERT_EQ(added["ok"], true) << added.dump();
  ASSERT_TRUE(added["result"].is_object()) << added.dump();
  // Told apart by name, so the two virtual models need different product names.
  EXPECT_NE(added["result"]["productName"], listed["result"][0]["productName"]);
  int asked = 0;
  for (const json& e : client.events) {
    if (e["event"] != "chooseDevice") continue;
    ++asked;
    EXPECT_EQ(e["payload"]["devices"].size(), 1u) << "only the keyboard not yet permitted";
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(client.call("getDevices")["result"].size(), 2u);
  // Nothing left to add: no question, null.
  EXPECT_EQ(client.call("requestDevice")["result"], nullptr);
}

}  // namespace
}  // namespace quorvex::host::testing
