#pragma once
// A host core (virtual keyboards, bridge, browser-mode server) on its own thread, and small
// synchronous HTTP and WebSocket clients for the tests.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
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
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

inline std::filesystem::path freshDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("quorvex-host-test-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Every blocking read in the tests gives up after 10 s instead of hanging.
inline void limitWaits(tcp::socket& socket) {
  timeval tv{10, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

class HostCore {
 public:
  // `prepare` runs before the core's thread starts (installing dialogs, switches, ...).
  using Prepare = std::function<void(Bridge&, app::Runtime&)>;
  explicit HostCore(std::vector<std::string> virtuals, BridgeSettings settings = {"browser"}, int replyTimeoutMs = 200,
                    Prepare prepare = {}, BrowserLimits limits = {}) {
    previousSink_ = setLogSink({});
    dir_ = freshDir("core");
    hid::TransportOptions transport;
    transport.replyTimeoutMs = replyTimeoutMs;
    runtime_ = std::make_unique<app::Runtime>(app::RuntimeOptions{std::move(virtuals), false, "", transport, std::nullopt});
    storage_ = std::make_unique<PageStorage>(PageStoragePaths{dir_ / "config/storage.json", dir_ / "run/storage.json"});
    bridge_ = std::make_unique<Bridge>(runtime_->sdk(), *storage_, settings);
    fakeService_ = std::make_unique<sim::FakeServiceSwitch>(runtime_->io().get_executor(), runtime_->services());
    bridge_->setFakeServiceSwitch(fakeService_.get());
    server_ = std::make_unique<BrowserServer>(runtime_->io(), packagedAssets(), *bridge_, token, 0, limits);
    server_->start();
    if (prepare) prepare(*bridge_, *runtime_);
    thread_ = std::thread([this] { runtime_->io().run(); });
  }
  ~HostCore() {
    asio::post(runtime_->io(), [this] {
      server_->stop();
      runtime_->shutdown();
      runtime_->io().stop();
    });
    thread_.join();
    server_.reset();
    bridge_.reset();
    fakeService_.reset();
    runtime_.reset();
    setLogSink(previousSink_);
    std::filesystem::remove_all(dir_);
  }
  std::uint16_t port() const { return server_->port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  std::string origin() const { return "http://" + host(); }
  // A one-time start address, made on the core's thread like everything of the server.
  std::string oneTimeAddress() {
    std::promise<std::string> made;
    asio::post(runtime_->io(), [&] { made.set_value(server_->oneTimeAddress()); });
    return made.get_future().get();
  }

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

inline http::response<http::string_body> httpRequest(std::uint16_t port, const std::string& target,
                                                     std::map<std::string, std::string> headers = {},
                                                     http::verb verb = http::verb::get) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  limitWaits(socket);
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [name, value] : headers) req.set(name, value);
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  if (verb == http::verb::head) parser.skip(true);
  http::read(socket, buffer, parser);
  return parser.release();
}

// A bridge connection.
class BridgeClient {
 public:
  bool connect(std::uint16_t port, const std::string& target, const std::string& host, const std::string& origin) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    limitWaits(ws_.next_layer());
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    beast::error_code ec;
    ws_.handshake(host, target, ec);
    return !ec;
  }

  void sendText(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text));
  }
  void sendBinary(const std::string& bytes) {
    ws_.binary(true);
    ws_.write(asio::buffer(bytes));
  }
  json read() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return json::parse(beast::buffers_to_string(buffer.data()));
  }
  // Reads until the reply with this id, answering device choices on the way by permitting every
  // candidate (unless `answerChooser` is false); events seen are kept in `events`.
  json replyTo(const json& id, bool answerChooser = true) {
    for (;;) {
      json message = read();
      if (message.contains("event")) {
        events.push_back(message);
        if (answerChooser && message["event"] == "chooseDevice") {
          json indices = json::array();
          for (const auto& d : message["payload"]["devices"]) indices.push_back(d["index"]);
          sendText(json{{"id", "chooser"}, {"method", "chooser.reply"}, {"params", {message["payload"]["requestId"], indices}}}.dump());
        }
        continue;
      }
      if (message["id"] == id) return message;
    }
  }
  json call(const std::string& method, json params = json::array(), bool answerChooser = true) {
    const int id = nextId_++;
    sendText(json{{"id", id}, {"method", method}, {"params", std::move(params)}}.dump());
    return replyTo(id, answerChooser);
  }

  std::vector<json> events;

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_{io_};
  int nextId_ = 1;
};

}  // namespace quorvex::host::testing
