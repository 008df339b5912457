/*
 * Tests the host in browser mode from the outside: plain HTTP requests for the page's files, then
 * the websocket bridge that the page's calls run over. A bridge test connects with the token, host
 * and origin of its own HostCore, sends a call and reads the reply; events that arrive in between
 * are collected by the client. Device calls have an order: getDevices asks for a choice, init
 * opens one of the returned ids, and the device's operations follow. Message parsing and the kept
 * files are also tested directly, without a server.
 */
#include <gtest/gtest.h>

#include "host_test_support.h"
#include "src/bridge_message.h"
#include "src/brotli_codec.h"

namespace quorvex::host::testing {
namespace {

class BrowserModeTest : public ::testing::Test {
 protected:
  HostCore core{{"magnetic-wired"}};

  std::unique_ptr<BridgeClient> connected() {
    auto client = std::make_unique<BridgeClient>();
    EXPECT_TRUE(client->connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin()));
    return client;
  }
};

TEST_F(BrowserModeTest, ServesPagesScriptsAndFallbacks) {
  // Paths that name no file, escaped dots and slashes and a zero byte included, get the start page
  // with status 200 and not an error. The target of 20000 characters is still served; one of
  // 100000 is refused in a later test.
  const struct {
    std::string target;
    std::string type;
    std::string needle;  // a piece of the body
  } cases[] = {
      {"/", "text/html", "<title>QUORVEX</title>"},
      {"/device", "text/html", "<title>QUORVEX</title>"},
      {"/connect", "text/html", "<title>QUORVEX</title>"},
      {"/connect?rgb=1", "text/html", "<title>QUORVEX</title>"},
      {"/js/bridge.js", "text/javascript", "export const bridge"},
      {"/robots.txt", "text/plain", "User-agent: *\nAllow: /"},
      {"/logo.png", "image/png", "PNG"},
      {"/img/mistyped.png", "text/html", "<title>QUORVEX</title>"},
      {"/%2e%2e/", "text/html", "<title>QUORVEX</title>"},
      {"/..%2f..%2fetc%2fpasswd", "text/html", "<title>QUORVEX</title>"},
      {"/%00", "text/html", "<title>QUORVEX</title>"},
      {"/" + std::string(20000, 'x'), "text/html", "<title>QUORVEX</title>"},
  };
  for (const auto& c : cases) {
    const auto res = httpRequest(core.port(), c.target);
    EXPECT_EQ(res.result_int(), 200) << c.target.substr(0, 60);
    EXPECT_EQ(std::string(res[http::field::content_type]).rfind(c.type, 0), 0u) << c.target.substr(0, 60);
    EXPECT_NE(res.body().find(c.needle), std::string::npos) << c.target.substr(0, 60);
  }
}

TEST_F(BrowserModeTest, SendsBrotliAsStoredOnlyToClientsThatAcceptIt) {
  const auto plain = httpRequest(core.port(), "/js/bridge.js");
  EXPECT_EQ(plain[http::field::content_encoding], "");
  const auto packed = httpRequest(core.port(), "/js/bridge.js", {{"Accept-Encoding", "gzip, deflate, br"}});
  EXPECT_EQ(packed[http::field::content_encoding], "br");
  EXPECT_EQ(brotliDecompress(packed.body()), plain.body());
  // q=0 means that br is not acceptable, so finding the name in the header is not enough.
  const auto refused = httpRequest(core.port(), "/js/bridge.js", {{"Accept-Encoding", "br;q=0, gzip"}});
  EXPECT_EQ(refused[http::field::content_encoding], "");
  // HEAD sends no body, yet the length must be that of the unpacked file a GET would return.
  const auto head = httpRequest(core.port(), "/js/bridge.js", {}, http::verb::head);
  EXPECT_EQ(head[http::field::content_length], std::to_string(plain.body().size()));
}

TEST_F(BrowserModeTest, RefusesForeignHostsOtherMethodsAndHugeRequests) {
  // The Host header must name this machine and the port: the bare address without a port is
  // refused, localhost with it is accepted.
  EXPECT_EQ(httpRequest(core.port(), "/", {{"Host", "evil.example:80"}}).result_int(), 403);
  EXPECT_EQ(httpRequest(core.port(), "/", {{"Host", "127.0.0.1"}}).result_int(), 403);
  EXPECT_EQ(httpRequest(core.port(), "/", {{"Host", "localhost:" + std::to_string(core.port())}}).result_int(), 200);
  EXPECT_EQ(httpRequest(core.port(), "/", {}, http::verb::post).result_int(), 405);
  EXPECT_EQ(httpRequest(core.port(), "/" + std::string(100000, 'a')).result_int(), 431);
  EXPECT_EQ(httpRequest(core.port(), "/").result_int(), 200);  // and the server still serves
}

TEST_F(BrowserModeTest, BridgeRequiresTokenOriginAndHost) {
  const std::string good = "/__bridge?token=" + core.token;
  // Each case spoils one thing and keeps the rest good, so the refusal has one cause. The wrong
  // token has the right length and the prefix has the right start, which rules out a comparison of
  // length or of leading characters alone.
  const struct {
    std::string name, target, host, origin;
  } refused[] = {
      {"no token", "/__bridge", core.host(), core.origin()},
      {"wrong token", "/__bridge?token=" + std::string(core.token.size(), '0'), core.host(), core.origin()},
      {"token prefix", "/__bridge?token=" + core.token.substr(0, 10), core.host(), core.origin()},
      {"foreign origin", good, core.host(), "http://evil.example"},
      {"other port origin", good, core.host(), "http://127.0.0.1:1"},
      {"no origin", good, core.host(), ""},
      {"foreign host", good, "evil.example:" + std::to_string(core.port()), core.origin()},
  };
  for (const auto& c : refused) {
    // A complete upgrade request made by hand, to see the status 403 itself; the client below only
    // tells that the handshake failed.
    std::map<std::string, std::string> headers{{"Host", c.host},
                                               {"Connection", "Upgrade"},
                                               {"Upgrade", "websocket"},
                                               {"Sec-WebSocket-Version", "13"},
                                               {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    if (!c.origin.empty()) headers["Origin"] = c.origin;
    EXPECT_EQ(httpRequest(core.port(), c.target, headers).result_int(), 403) << c.name;
    BridgeClient client;
    EXPECT_FALSE(client.connect(core.port(), c.target, c.host, c.origin)) << c.name;
  }
  // localhost is accepted as well when host and origin both carry the port.
  BridgeClient client;
  EXPECT_TRUE(client.connect(core.port(), good, "localhost:" + std::to_string(core.port()),
                             "http://localhost:" + std::to_string(core.port())));
}

TEST_F(BrowserModeTest, MalformedMessagesAndUnknownMethodsGetErrors) {
  auto owned = connected();
  BridgeClient& client = *owned;
  // id is what the reply must carry: the sent one where it could be read, and null where the
  // message was no JSON object or its id was of a wrong type.
  const struct {
    std::string text;
    json id;
    std::string message;
  } cases[] = {
      {"{not json", nullptr, "Malformed message: not JSON"},
      {"[1,2]", nullptr, "Malformed message: not a JSON object"},
      {R"({"id":3})", 3, "Malformed message: method must be a string"},
      {R"({"id":{"x":1},"method":"app.info"})", nullptr, "Malformed message: id must be a number or a string"},
      {R"({"id":4,"method":"noSuchThing"})", 4, "Unknown method: noSuchThing"},
      {R"({"id":"s","method":"storage.getItem","params":[5]})", "s", "Expected the key as a string"},
      {R"({"id":6,"method":"chooser.reply","params":[99,[0]]})", 6, "No device choice is waiting with that id"},
  };
  for (const auto& c : cases) {
    client.sendText(c.text);
    const json reply = client.read();
    EXPECT_EQ(reply["id"], c.id) << c.text;
    EXPECT_EQ(reply["ok"], false) << c.text;
    EXPECT_EQ(reply["error"]["message"], c.message) << c.text;
  }
  // A device operation with bad arguments keeps the operation's own text.
  const json bad = client.call("init", json::array({42}));
  EXPECT_EQ(bad["ok"], false);
  EXPECT_FALSE(bad["error"]["message"].get<std::string>().empty());
  // A broken binary frame is answered too.
  client.sendBinary(std::string("\x00\x00", 2));
  EXPECT_EQ(client.read()["error"]["message"], "Malformed message: binary frame without a header");
  // The first four bytes give the JSON length, high byte first: 00 00 10 00 announces 4096 bytes
  // where two follow.
  client.sendBinary(std::string("\x00\x00\x10\x00{}", 6));
  EXPECT_EQ(client.read()["error"]["message"], "Malformed message: JSON length beyond the frame");
}

TEST_F(BrowserModeTest, DeviceCallsReachTheVirtualKeyboardThroughTheChooser) {
  auto owned = connected();
  BridgeClient& client = *owned;
  const json info = client.call("app.info");
  EXPECT_EQ(info["result"]["version"], "0.1.0");
  EXPECT_EQ(info["result"]["mode"], "browser");

  // call() answers the chooser by itself, so a permitted keyboard comes back; the question is left
  // in client.events.
  const json devices = client.call("getDevices");
  ASSERT_EQ(devices["ok"], true) << devices.dump();
  ASSERT_FALSE(devices["result"].empty());
  const json* choice = nullptr;
  for (const auto& e : client.events) {
    // Points into client.events, so it is read before the next call, which may add events.
    if (e["event"] == "chooseDevice") choice = &e;
  }
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ((*choice)["payload"]["devices"][0]["productName"], devices["result"][0]["productName"]);
  EXPECT_EQ((*choice)["payload"]["devices"][0]["usagePage"], 0xffb0);

  const json opened = client.call("init", json::array({devices["result"][0]["id"]}));
  ASSERT_EQ(opened["ok"], true) << opened.dump();
  const json deviceInfo = client.call("getDevicesInfo");
  ASSERT_EQ(deviceInfo["ok"], true) << deviceInfo.dump();
  EXPECT_TRUE(deviceInfo["result"].contains("appVersion"));
  // Opening the keyboard was announced to the page.
  bool sawStatus = false;
  for (const auto& e : client.events) sawStatus |= e["event"] == "deviceStatus";
  EXPECT_TRUE(sawStatus);
}

TEST_F(BrowserModeTest, BinaryFramesCarryRawBytes) {
  auto owned = connected();
  BridgeClient& client = *owned;
  const std::string message = R"({"id":9,"method":"storage.setItem","params":["blob",{"$bytes":true}]})";
  // The length of the JSON in four bytes, high byte first. The message has 69 characters, so they
  // are 00 00 00 45; with the upper two fixed at zero this works up to 65535.
  std::string frame = {0, 0, static_cast<char>(message.size() >> 8), static_cast<char>(message.size() & 0xff)};
  frame += message;
  frame += std::string("\x01\x02\xff", 3);
  client.sendBinary(frame);
  EXPECT_EQ(client.replyTo(9)["ok"], true);
  // Read back as Base64 text: 01 02 ff splits into 0, 16, 11 and 63, which are A, Q, L and /.
  EXPECT_EQ(client.call("storage.getItem", {"blob"})["result"], "AQL/");
}

// A file inside a record (openScreenGif's {data, ...}) travels raw as well: the field carrying the
// marker receives the bytes; markers deeper down stay as they are.
TEST(BridgeMessage, MarkerInARecordFieldReceivesTheAttachment) {
  json id;
  const BridgeMessage m = parseBridgeMessage(
      R"({"id":10,"method":"openScreenGif","params":[{"data":{"$bytes":true},"displayerType":1,"deep":{"x":{"$bytes":true}}}]})",
      std::string("\x01\x02\xff", 3), id);
  // Raw, not Base64: the operation reads the bytes as they came.
  EXPECT_EQ(m.params[0]["data"], json::binary({1, 2, 0xff}));
  EXPECT_EQ(m.params[0]["displayerType"], 1);
  EXPECT_EQ(m.params[0]["deep"]["x"], json({{"$bytes", true}}));
}

// A file the window's dialog chose is named by its id: the marker receives the kept bytes, in a
// parameter or a record's field; an id nothing is kept under is refused before any call.
TEST(BridgeMessage, ChosenFileMarkersReceiveTheKeptFile) {
  ChosenFiles files;
  // The length of 7 takes in the closing zero byte, which has to survive.
  const std::string kept = files.keep(std::string("GIF89a\x00", 7));
  const ChosenFileLookup lookup = [&](std::string_view file) { return files.find(file); };
  json id;
  // The kept id appears twice in one message, which works because a lookup does not use the file
  // up.
  const BridgeMessage m = parseBridgeMessage(
      R"({"id":3,"method":"openScreenGif","params":[{"data":{"$file":")" + kept + R"("},"displayerType":1},{"$file":")" + kept + R"("}]})",
      std::nullopt, id, lookup);
  const json bytes = json::binary({'G', 'I', 'F', '8', '9', 'a', 0});
  EXPECT_EQ(m.params[0]["data"], bytes);
  EXPECT_EQ(m.params[1], bytes);
  // Caught by hand, not with EXPECT_THROW, to check the text and that id was filled in before the
  // throw, which an error reply needs to name its call.
  try {
    parseBridgeMessage(R"({"id":4,"method":"openScreenGif","params":[{"data":{"$file":"no-such-file"}}]})", std::nullopt, id, lookup);
    ADD_FAILURE() << "an unknown file was taken";
  } catch (const DeviceError& e) {
    EXPECT_STREQ(e.what(), kChosenFileGone);
    EXPECT_EQ(id, 4);
  }
}

// The kept files: found by id or by the window's path, the oldest let go beyond the count or the
// bytes, the newest kept whatever its size.
TEST(ChosenFilesTest, KeepsTheNewestWithinTheLimits) {
  ChosenFiles files;
  std::vector<std::string> ids;
  // One byte each, a, b, c and so on, so that the count and not the size pushes a file out.
  for (std::size_t i = 0; i < kKeptChosenFiles + 1; ++i) ids.push_back(files.keep(std::string(1, static_cast<char>('a' + i))));
  EXPECT_EQ(files.find(ids.front()), nullptr) << "one more than the count lets the oldest go";
  ASSERT_NE(files.find(ids.back()), nullptr);
  EXPECT_EQ(*files.find(ids.back()), std::string(1, static_cast<char>('a' + kKeptChosenFiles)));
  // With ids[0] gone, ids[1] is the oldest still kept and holds b.
  EXPECT_EQ(*files.atPath(std::string(kChosenFilePath) + ids[1]), "b");
  // The prefix without an id, a path without the prefix, and the prefix in the middle of a path
  // find nothing.
  EXPECT_EQ(files.atPath("/__file/"), nullptr);
  EXPECT_EQ(files.atPath("/index.html"), nullptr);
  EXPECT_EQ(files.atPath("/x/__file/" + ids[1]), nullptr);
  EXPECT_NE(ids[1], ids[2]);

  // One byte over the limit by itself, so dropping all the others still does not bring the total
  // within it.
  const std::string large = files.keep(std::string(kKeptChosenBytes + 1, 'x'));
  EXPECT_NE(files.find(large), nullptr) << "the newest stays, however large";
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(files.find(ids[i]), nullptr) << "its bytes push out the rest";
}

TEST_F(BrowserModeTest, PageStorageOverTheBridge) {
  auto owned = connected();
  BridgeClient& client = *owned;
  EXPECT_EQ(client.call("storage.getItem", {"plinth-starter-locale"})["result"], nullptr);
  EXPECT_EQ(client.call("storage.setItem", {"plinth-starter-locale", "ja_JP"})["ok"], true);
  EXPECT_EQ(client.call("storage.getItem", {"plinth-starter-locale"})["result"], "ja_JP");
  EXPECT_EQ(client.call("storage.items")["result"]["plinth-starter-locale"], "ja_JP");
  EXPECT_EQ(client.call("storage.removeItem", {"plinth-starter-locale"})["ok"], true);
  EXPECT_EQ(client.call("storage.getItem", {"plinth-starter-locale"})["result"], nullptr);
}

TEST(BridgeChooser, PermitsNothingWhenThePageDoesNotAnswerInTime) {
  BridgeSettings settings{"browser", std::chrono::milliseconds(300)};
  HostCore core({"magnetic-wired"}, settings);
  BridgeClient client;
  ASSERT_TRUE(client.connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin()));
  const auto start = std::chrono::steady_clock::now();
  // The question stays open, so the 300 ms limit ends it. The outcome is a successful reply with
  // an empty list, not an error.
  const json devices = client.call("getDevices", json::array(), /*answerChooser=*/false);
  EXPECT_EQ(devices["ok"], true);
  EXPECT_TRUE(devices["result"].empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(BridgeFailures, ReplyTimeoutStaysThePlainValue) {
  HostCore core({"magnetic-wired:silent=1"}, BridgeSettings{"browser"}, 50);
  BridgeClient client;
  ASSERT_TRUE(client.connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin()));
  const json devices = client.call("getDevices");
  ASSERT_FALSE(devices["result"].empty());
  // Opening succeeds although the keyboard is silent; the call after it is the one that times out.
  ASSERT_EQ(client.call("init", json::array({devices["result"][0]["id"]}))["ok"], true);
  const json reply = client.call("getDevicesInfo");
  EXPECT_EQ(reply["ok"], false);
  // The error is the bare string here, where the other failures tested carry an object with a
  // message.
  EXPECT_EQ(reply["error"], "timeout");
}

}  // namespace
}  // namespace quorvex::host::testing
