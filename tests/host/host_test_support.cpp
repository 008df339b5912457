/*
 * Starts a server core whose io context runs on one background thread, and reaches it from the
 * test's thread over blocking loopback sockets. The core is assembled before that thread starts;
 * afterwards, making a start address and shutting down go through posted handlers, and the parts
 * are freed once the thread is joined. Each client owns an io context that is never run, because
 * blocking calls don't need it. A bridge call sends a numbered JSON request and reads until that
 * number comes back, keeping the events that arrive in between.
 */
#include "host_test_support.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <future>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace quorvex::host::testing {

namespace websocket = beast::websocket;

// The process id keeps parallel test processes apart. Within one process a name can have one user
// at a time, since a second call with it deletes what the first user stored.
std::filesystem::path freshDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("quorvex-host-test-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void limitWaits(tcp::socket& socket) {
  timeval tv{10, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

HostCore::HostCore(std::vector<std::string> virtuals, BridgeSettings settings, int replyTimeoutMs, Prepare prepare,
                   BrowserLimits limits) {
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
  // No handler has run yet, so the callback can touch the bridge and runtime without locking.
  if (prepare) prepare(*bridge_, *runtime_);
  thread_ = std::thread([this] { runtime_->io().run(); });
}

HostCore::~HostCore() {
  // Stopping the io context comes last, because it makes run() return and lets the join below
  // finish.
  asio::post(runtime_->io(), [this] {
    server_->stop();
    runtime_->shutdown();
    runtime_->io().stop();
  });
  // Nothing may be freed earlier, as a handler could still be using it.
  thread_.join();
  // Users go before what they were given: the server got the bridge, the bridge got a raw pointer
  // to the service switch, and both server and switch were built on the runtime's io context.
  server_.reset();
  bridge_.reset();
  fakeService_.reset();
  runtime_.reset();
  setLogSink(previousSink_);
  std::filesystem::remove_all(dir_);
}

std::string HostCore::oneTimeAddress() {
  std::promise<std::string> made;
  // The captured reference stays valid because the caller blocks until the value is set. Calling
  // this on the core's own thread would deadlock.
  asio::post(runtime_->io(), [&] { made.set_value(server_->oneTimeAddress()); });
  return made.get_future().get();
}

http::response<http::string_body> httpRequest(std::uint16_t port, const std::string& target,
                                              std::map<std::string, std::string> headers, http::verb verb,
                                              const std::string& body) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  limitWaits(socket);
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // These come after Host, so a "Host" entry from the caller replaces the default one.
  for (const auto& [name, value] : headers) req.set(name, value);
  // A POST with an empty body still gets its Content-Length: 0, while a plain GET gets no length
  // at all.
  if (!body.empty() || verb == http::verb::post) {
    req.body() = body;
    req.prepare_payload();
  }
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // A HEAD response may announce a length but carries no body; without this the read would wait
  // for bytes that never come.
  if (verb == http::verb::head) parser.skip(true);
  http::read(socket, buffer, parser);
  return parser.release();
}

struct BridgeClient::Socket {
  asio::io_context io;
  websocket::stream<tcp::socket> ws{io};
};

BridgeClient::BridgeClient() : socket_(std::make_unique<Socket>()) {}
// Defined here because destroying the unique_ptr needs the complete Socket type.
BridgeClient::~BridgeClient() = default;

bool BridgeClient::connect(std::uint16_t port, const std::string& target, const std::string& host, const std::string& origin) {
  auto& ws = socket_->ws;
  ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
  limitWaits(ws.next_layer());
  ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
    if (!origin.empty()) req.set(http::field::origin, origin);
  }));
  beast::error_code ec;
  ws.handshake(host, target, ec);
  return !ec;
}

void BridgeClient::sendText(const std::string& text) {
  socket_->ws.text(true);
  socket_->ws.write(asio::buffer(text));
}

void BridgeClient::sendBinary(const std::string& bytes) {
  socket_->ws.binary(true);
  socket_->ws.write(asio::buffer(bytes));
}

json BridgeClient::read() {
  beast::flat_buffer buffer;
  socket_->ws.read(buffer);
  return json::parse(beast::buffers_to_string(buffer.data()));
}

// Waiting for id 3, an event is stored, a reply with id 2 is dropped, and the reply with id 3 is
// returned. The loop has no limit of its own and otherwise ends when read() throws.
json BridgeClient::replyTo(const json& id, bool answerChooser) {
  for (;;) {
    json message = read();
    if (message.contains("event")) {
      events.push_back(message);
      if (answerChooser && message["event"] == "chooseDevice") {
        // Candidates with indices 0 and 2 give the params [requestId, [0, 2]]. The id "chooser" is
        // a string, so its own reply can't match the numbers used by call() and is skipped.
        json indices = json::array();
        for (const auto& d : message["payload"]["devices"]) indices.push_back(d["index"]);
        sendText(json{{"id", "chooser"}, {"method", "chooser.reply"}, {"params", {message["payload"]["requestId"], indices}}}.dump());
      }
      continue;
    }
    if (message["id"] == id) return message;
  }
}

json BridgeClient::call(const std::string& method, json params, bool answerChooser) {
  const int id = nextId_++;
  sendText(json{{"id", id}, {"method", method}, {"params", std::move(params)}}.dump());
  return replyTo(id, answerChooser);
}

}  // namespace quorvex::host::testing
