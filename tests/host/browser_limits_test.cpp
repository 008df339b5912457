// Browser mode against a local stranger: deep or huge messages, idle connections, descriptors, and
// the one-time start address that keeps the token out of other programs' command lines.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "host_test_support.h"

namespace quorvex::host::testing {
namespace {

using namespace std::chrono_literals;

// nested(2) is [[]]: valid JSON whose only fault is its depth.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Uses EXPECT because ASSERT needs a void function, so a failed handshake is recorded and the
// client returned all the same.
std::unique_ptr<BridgeClient> connect(HostCore& core) {
  auto client = std::make_unique<BridgeClient>();
  EXPECT_TRUE(client->connect(core.port(), "/__bridge?token=" + core.token, core.host(), core.origin()));
  return client;
}

TEST(BrowserLimits, DeeplyNestedMessagesAreRefusedAndTheBridgeGoesOn) {
  HostCore core{{"magnetic-wired"}};
  auto client = connect(core);
  // Here the depth sits in the params of an otherwise good message, while the bare array is no
  // message at all. Both get the same text, so depth is judged before the shape.
  const std::string deepParams = R"({"id":1,"method":"app.info","params":)" + nested(150000) + "}";
  for (const std::string& text : {nested(150000), deepParams}) {
    client->sendText(text);
    const json reply = client->read();
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["message"], "Malformed message: JSON nested more than 64 levels deep");
  }
  // Deep enough for any real message.
  const json ok = client->call("storage.setItem", json::array({"k", "v"}));
  EXPECT_EQ(ok["ok"], true) << ok.dump();
  EXPECT_EQ(client->call("app.info")["result"]["name"], "Quorvex");
}

TEST(BrowserLimits, AnOversizedMessageClosesItsConnectionOnly) {
  HostCore core{{"magnetic-wired"}};
  auto big = connect(core);
  bool closed = false;
  // The server may close while the text is still being sent or only afterwards, so either call may
  // be the one that throws.
  try {
    big->sendText(std::string(kMaxBridgeMessage + 1, ' '));
    big->read();
  } catch (const boost::system::system_error&) {
    closed = true;
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(connect(core)->call("app.info")["result"]["name"], "Quorvex");
}

// Raw TCP connections that never send a byte.
std::vector<std::unique_ptr<tcp::socket>> idleConnections(asio::io_context& io, std::uint16_t port, int count) {
  std::vector<std::unique_ptr<tcp::socket>> out;
  for (int i = 0; i < count; ++i) {
    auto s = std::make_unique<tcp::socket>(io);
    s->connect({asio::ip::make_address("127.0.0.1"), port});
    limitWaits(*s);
    out.push_back(std::move(s));
  }
  return out;
}

// True when the server closed the connection (a read ends at once with end of file or a reset).
bool closedByServer(tcp::socket& s) {
  char byte;
  boost::system::error_code ec;
  // The error_code form reports the end instead of throwing; any other outcome, a received byte
  // included, counts as not closed.
  s.read_some(asio::buffer(&byte, 1), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

TEST(BrowserLimits, ConnectionsBeyondTheCapCloseTheOldestAndThePageStillLoads) {
  BrowserLimits limits;
  limits.maxConnections = 8;
  HostCore core{{"magnetic-wired"}, {"browser"}, 200, {}, limits};
  asio::io_context io;
  // 20 connections against a cap of 8 leave at least 12 to be closed; the five checked below are
  // well inside that.
  auto idle = idleConnections(io, core.port(), 20);
  // The page is served while strangers hold connections open.
  EXPECT_EQ(httpRequest(core.port(), "/").result_int(), 200);
  // The first ones were closed to make room.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(closedByServer(*idle[static_cast<std::size_t>(i)])) << i;
  EXPECT_TRUE(connect(core)->call("app.info")["ok"].get<bool>());
}

TEST(BrowserLimits, AConnectionThatSendsNothingIsDroppedAfterTheWait) {
  BrowserLimits limits;
  limits.requestWait = 300ms;
  HostCore core{{"magnetic-wired"}, {"browser"}, 200, {}, limits};
  asio::io_context io;
  auto idle = idleConnections(io, core.port(), 3);
  // The three waits overlap, so reading the sockets in turn takes about one 300 ms wait; the 3 s
  // bound leaves room for a slow machine.
  const auto start = std::chrono::steady_clock::now();
  for (auto& s : idle) EXPECT_TRUE(closedByServer(*s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // An upgraded bridge is not subject to the wait.
  auto client = connect(core);
  // Longer than the 300 ms request wait, so a bridge still bound by it would be gone.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(client->call("app.info")["result"]["name"], "Quorvex");
}

// Sends the code as the request body; an empty origin leaves the Origin header out altogether.
http::response<http::string_body> trade(HostCore& core, const std::string& code, const std::string& origin,
                                        http::verb verb = http::verb::post) {
  std::map<std::string, std::string> headers;
  if (!origin.empty()) headers["Origin"] = origin;
  return httpRequest(core.port(), "/__token", headers, verb, code);
}

// Takes the 64 hex digits from the address. They follow the #, a part that browsers do not send to
// the server. When the form does not match, the failure is recorded and an empty string comes
// back.
std::string codeOf(const std::string& address) {
  std::smatch m;
  static const std::regex form(R"(http://127\.0\.0\.1:\d+/#code=([0-9a-f]{64}))");
  EXPECT_TRUE(std::regex_match(address, m, form)) << address;
  return m.size() > 1 ? m[1].str() : "";
}

TEST(BrowserLimits, AOneTimeCodeIsTradedForTheTokenOnceByThePageOnly) {
  HostCore core{{"magnetic-wired"}};
  const std::string address = core.oneTimeAddress();
  EXPECT_EQ(address.find(core.token), std::string::npos);
  const std::string code = codeOf(address);
  // The four refused tries come before the good one with the same code, so a wrong origin, method
  // or guess must not use it up.
  EXPECT_EQ(trade(core, code, "http://evil.example").result_int(), 403);
  EXPECT_EQ(trade(core, code, "").result_int(), 403);
  EXPECT_EQ(trade(core, code, core.origin(), http::verb::get).result_int(), 405);
  EXPECT_EQ(trade(core, std::string(64, '0'), core.origin()).result_int(), 403);
  const auto traded = trade(core, code, core.origin());
  EXPECT_EQ(traded.result_int(), 200);
  EXPECT_EQ(traded.body(), core.token);
  EXPECT_EQ(traded[http::field::cache_control], "no-store");
  // Spent.
  EXPECT_EQ(trade(core, code, core.origin()).result_int(), 403);
  // The code itself opens no bridge.
  BridgeClient client;
  // A fresh code, since the first is spent: even a live one is no substitute for the token.
  EXPECT_FALSE(client.connect(core.port(), "/__bridge?token=" + codeOf(core.oneTimeAddress()), core.host(), core.origin()));
}

TEST(BrowserLimits, AOneTimeCodeExpires) {
  BrowserLimits limits;
  limits.codeLifetime = 200ms;
  HostCore core{{"magnetic-wired"}, {"browser"}, 200, {}, limits};
  const std::string code = codeOf(core.oneTimeAddress());
  // Past the 200 ms lifetime, and the code has not been tried before, so its age is what causes
  // the refusal.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(trade(core, code, core.origin()).result_int(), 403);
}

}  // namespace
}  // namespace quorvex::host::testing
