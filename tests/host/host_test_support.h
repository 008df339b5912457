#pragma once
// A host core (virtual keyboards, bridge, browser-mode server) on its own thread, and small
// synchronous HTTP and WebSocket clients for the tests. The clients' Beast code lives in
// host_test_support.cpp, compiled once rather than in every test file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/verb.hpp>
#include <nlohmann/json.hpp>

#include "app/runtime.h"
#include "sim/fake_service_switch.h"
#include "src/asset_table.h"
#include "src/bridge.h"
#include "src/browser_mode.h"
#include "src/page_storage.h"
#include "util/log.h"

namespace quorvex::host::testing {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;

std::filesystem::path freshDir(const std::string& name);

// Every blocking read in the tests gives up after 10 s instead of hanging.
void limitWaits(tcp::socket& socket);

class HostCore {
 public:
  // `prepare` runs before the core's thread starts (installing dialogs, switches, ...).
  using Prepare = std::function<void(Bridge&, app::Runtime&)>;
  explicit HostCore(std::vector<std::string> virtuals, BridgeSettings settings = {"browser"}, int replyTimeoutMs = 200,
                    Prepare prepare = {}, BrowserLimits limits = {});
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  std::uint16_t port() const { return server_->port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  std::string origin() const { return "http://" + host(); }
  // A one-time start address, made on the core's thread like everything of the server.
  std::string oneTimeAddress();
  // For what is safe to read from another thread (the kept files).
  const Bridge& bridge() const { return *bridge_; }

  const std::string token = makeToken();

 private:
  LogSink previousSink_;
  std::filesystem::path dir_;
  std::unique_ptr<app::Runtime> runtime_;
  std::unique_ptr<PageStorage> storage_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<sim::FakeServiceSwitch> fakeService_;
  std::unique_ptr<BrowserServer> server_;
  std::thread thread_;
};

// One request on a fresh connection to 127.0.0.1:port; `body` is sent with its length.
http::response<http::string_body> httpRequest(std::uint16_t port, const std::string& target,
                                              std::map<std::string, std::string> headers = {},
                                              http::verb verb = http::verb::get, const std::string& body = {});

// A bridge connection.
class BridgeClient {
 public:
  BridgeClient();
  ~BridgeClient();
  BridgeClient(const BridgeClient&) = delete;
  BridgeClient& operator=(const BridgeClient&) = delete;

  bool connect(std::uint16_t port, const std::string& target, const std::string& host, const std::string& origin);
  void sendText(const std::string& text);
  void sendBinary(const std::string& bytes);
  json read();
  // Reads until the reply with this id, answering device choices on the way by permitting every
  // candidate (unless `answerChooser` is false); events seen are kept in `events`.
  json replyTo(const json& id, bool answerChooser = true);
  json call(const std::string& method, json params = json::array(), bool answerChooser = true);

  std::vector<json> events;

 private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
  int nextId_ = 1;
};

}  // namespace quorvex::host::testing
