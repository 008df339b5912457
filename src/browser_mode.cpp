/*
 * Serves the page's assets and the bridge to a browser over one loopback port. An accept loop
 * starts one coroutine per connection, which answers HTTP requests in turn until it closes or a
 * WebSocket upgrade hands its socket to a session that feeds the bridge. A page gets in by trading
 * a one-time code for the token, or by having the token already, and then presents it on the
 * upgrade. The connection lists, codes and stop flag sit in one shared object that the coroutines
 * keep alive, so they can finish after the server object is gone. None of it is locked, so
 * everything must run on the same executor. Construction binds the port, starting begins
 * accepting, and stopping closes what is open.
 */
#include "src/browser_mode.h"

#include <cerrno>
#include <deque>
#include <list>
#include <map>
#include <fstream>
#include <random>
#include <set>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "src/asset_server.h"
#include "util/log.h"

namespace quorvex::host {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kBridgePath = "/__bridge";
constexpr const char* kTokenPath = "/__token";
constexpr std::size_t kMaxOutbox = 256 * 1024 * 1024;  // a page that stops reading is dropped
// After a failed accept (no descriptor left, most often) the loop waits before trying again, so
// that a listening socket that stays readable does not keep a core busy.
constexpr auto kAcceptPauseFirst = std::chrono::milliseconds(20);
constexpr auto kAcceptPauseMost = std::chrono::milliseconds(1000);

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

// Collects the differences of all characters before deciding, so the time taken does not show how
// long a matching start was. Only a difference in length returns early.
bool equalConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// Returns the first matching value as it stands, without percent-decoding, which a hexadecimal
// token does not need: "a=1&token=ff" gives "ff" for "token". A missing name and an empty value
// both give an empty string.
std::string queryParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    const auto eq = part.find('=');
    if (eq != std::string_view::npos && part.substr(0, eq) == name) return std::string(part.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace

std::string makeToken() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  unsigned char bytes[32];
  // When the device cannot be opened or gives fewer than 32 bytes, all 32 are drawn from
  // std::random_device instead.
  if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
    std::random_device device;
    for (auto& b : bytes) b = static_cast<unsigned char>(device());
  }
  static const char* digits = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first, so byte 0xa7 becomes "a7" and the 32 bytes become 64 characters that need
    // no escaping in a URL.
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

// Goes through the Accept-Encoding list and lets the first "br" item decide: "gzip, br;q=0.5"
// gives true, "br;q=0" false. An empty header or a bare "*" gives false, and the caller then sends
// the asset decompressed.
bool acceptsBrotli(std::string_view header) {
  while (!header.empty()) {
    const auto comma = header.find(',');
    const std::string item = trim(header.substr(0, comma));
    const auto semi = item.find(';');
    const std::string coding = trim(std::string_view(item).substr(0, semi));
    if (coding == "br") {
      if (semi == std::string::npos) return true;
      // The weight is tested as text: after "q=", a refusal consists of zeros and dots alone, so
      // the 5 in "q=0.5" is enough to accept.
      std::string params = item.substr(semi + 1);
      params.erase(std::remove(params.begin(), params.end(), ' '), params.end());
      // "q=0", "q=0.0", "q=0.000" refuse it.
      if (params.rfind("q=0", 0) == 0 && params.find_first_not_of("0.", 2) == std::string::npos) return false;
      return true;
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

// Held by shared pointer because the accept loop and the connections go on using it while they
// unwind. The asset table and the bridge are plain references and must outlive those coroutines.
struct BrowserServer::Shared : std::enable_shared_from_this<BrowserServer::Shared> {
  Shared(asio::io_context& io, const AssetTable& a, Bridge& b, std::string t, BrowserLimits l)
      : acceptor(io), pause(io), assets(a), bridge(b), token(std::move(t)), limits(l) {}

  tcp::acceptor acceptor;
  asio::steady_timer pause;
  const AssetTable& assets;
  Bridge& bridge;
  std::string token;
  BrowserLimits limits;
  // Stays 0 until the constructor has bound the socket; the Host and Origin checks compare against
  // it, so it must be set before requests are served.
  std::uint16_t port = 0;
  bool stopped = false;
  // Open HTTP connections, oldest first; closed by stop().
  std::list<std::shared_ptr<beast::tcp_stream>> streams;
  // Connections that became bridges. They are no longer in `streams`, so they neither count
  // towards the connection limit nor get dropped to make room.
  std::set<std::shared_ptr<struct WsSession>> sockets;
  // One-time start codes and when each stops being valid.
  std::map<std::string, std::chrono::steady_clock::time_point> codes;

  // Closes the connection open longest (its coroutine ends on its own); false when none is open.
  bool dropOldest() {
    if (streams.empty()) return false;
    // This copy keeps the stream alive after it leaves the list. Its coroutine later removes it
    // again, which then finds nothing and does no harm.
    const auto oldest = streams.front();
    streams.pop_front();
    beast::error_code ec;
    oldest->socket().shutdown(tcp::socket::shutdown_both, ec);
    oldest->close();
    return true;
  }

  std::string newCode() {
    const auto now = std::chrono::steady_clock::now();
    // Expired codes are cleared whenever a code is made, so codes that nobody trades do not pile
    // up.
    std::erase_if(codes, [now](const auto& entry) { return entry.second <= now; });
    std::string code = makeToken();
    codes[code] = now + limits.codeLifetime;
    return code;
  }

  // The token for a valid code, which is used up; empty otherwise.
  std::string tradeCode(std::string_view code) {
    const auto now = std::chrono::steady_clock::now();
    std::string found;
    for (const auto& [known, expiry] : codes) {
      // The loop does not stop at a match, and the key is copied because the entry is erased below
      // before the token is returned.
      if (equalConstantTime(known, code) && expiry > now) found = known;
    }
    std::erase_if(codes, [now](const auto& entry) { return entry.second <= now; });
    if (found.empty()) return {};
    // Erased before the token is handed out, so a second request with the same code is refused.
    codes.erase(found);
    return token;
  }

  // The header must match exactly, port included: with port 8123, "localhost:8123" passes, but
  // another name that resolves to this machine does not. A missing header reads as empty and is
  // refused.
  bool hostAllowed(std::string_view host) const {
    const std::string suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
  }
  // An Origin carries the scheme but no path, hence the exact comparison. A request without the
  // header is refused as well.
  bool originAllowed(std::string_view origin) const {
    const std::string suffix = ":" + std::to_string(port);
    return origin == "http://127.0.0.1" + suffix || origin == "http://localhost" + suffix;
  }

  Awaitable<void> acceptLoop();
  Awaitable<void> serveConnection(std::shared_ptr<beast::tcp_stream> stream);
  http::response<http::string_body> assetResponse(const http::request<http::string_body>& req);
};

// One bridge connection: reads messages, and writes replies and events one frame at a time.
struct WsSession : std::enable_shared_from_this<WsSession> {
  WsSession(tcp::socket socket, BrowserServer::Shared& s) : ws(std::move(socket)), wake(ws.get_executor()), server(s) {}

  websocket::stream<beast::tcp_stream> ws;
  // Serves as a wake-up signal rather than a clock: the writer sleeps on it, and cancelling it
  // means there is something to write or the session has closed.
  asio::steady_timer wake;
  // A plain reference is enough because run() is awaited by serveConnection(), which holds the
  // shared object. The writer may outlast run() and does not touch this.
  BrowserServer::Shared& server;
  std::deque<std::string> outbox;
  // Bytes waiting in `outbox`; the frame being written has already been taken off.
  std::size_t queued = 0;
  bool closed = false;
  int listener = 0;

  void send(std::string text) {
    if (closed) return;
    queued += text.size();
    // The new text is counted before the test, so the limit covers the queue with it included, and
    // a single text above the limit closes the session too.
    if (queued > kMaxOutbox) {
      logLine("browser mode: a page stopped reading; closing its bridge");
      close();
      return;
    }
    outbox.push_back(std::move(text));
    wake.cancel();
  }

  void close() {
    if (closed) return;
    // Set first, so that later sends are ignored and a second close does nothing. The cancel then
    // lets a sleeping writer end, and the shutdown makes a pending read fail, which ends run().
    closed = true;
    wake.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).close();
  }

  // The bridge keeps this function as a listener and for replies to running calls. Holding the
  // session weakly means it does not prolong the session's life, and text that arrives after its
  // end is dropped.
  SendFn sender() {
    std::weak_ptr<WsSession> weak = shared_from_this();
    return [weak](std::string text) {
      if (auto self = weak.lock()) self->send(std::move(text));
    };
  }

  // The one place that writes messages: a Beast stream allows a single write at a time, so
  // replies, progress and events go through the queue and leave in the order they were sent.
  Awaitable<void> writer() {
    auto self = shared_from_this();
    while (!closed) {
      while (!outbox.empty() && !closed) {
        // Moved into a local because the buffer must stay valid until the write completes, while
        // send() may change the queue in the meantime.
        std::string text = std::move(outbox.front());
        outbox.pop_front();
        queued -= std::min(queued, text.size());
        ws.text(true);
        beast::error_code ec;
        co_await ws.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
          close();
          co_return;
        }
      }
      if (closed) break;
      // Nothing suspends between finding the queue empty and starting this wait, so on the shared
      // executor no send() can slip in between and have its wake-up lost. The wait ends by
      // cancellation, so its error is ignored and the loop looks at the state again.
      wake.expires_at(asio::steady_timer::time_point::max());
      beast::error_code ec;
      co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  void onMessage(std::string data, bool binary) {
    const SendFn out = sender();
    if (!binary) {
      server.bridge.handle(std::move(data), std::nullopt, out, out);
      return;
    }
    BinaryFrame frame;
    try {
      frame = splitBinaryFrame(data);
    } catch (const std::exception& e) {
      // The frame could not be split, so its JSON and id were not read and the refusal goes out
      // with a null id.
      out(nlohmann::json{{"id", nullptr}, {"ok", false}, {"error", {{"message", e.what()}}}}.dump());
      return;
    }
    server.bridge.handle(std::move(frame.text), std::move(frame.bytes), out, out);
  }

  Awaitable<void> run(http::request<http::string_body> request) {
    auto self = shared_from_this();
    // The HTTP deadline is turned off because the WebSocket layer brings its own timeouts, set on
    // the next line, and the two must not run together.
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws.read_message_max(kMaxBridgeMessage);
    // A large reply goes out as one frame, not as thousands of 4 KB pieces for the page to join.
    ws.auto_fragment(false);
    beast::error_code ec;
    // The upgrade request has already been read from the socket by the HTTP parser, so it is
    // passed in instead of being read again.
    co_await ws.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // Registered after the handshake, so a failed one leaves nothing to remove. Events that come
    // before the writer's first turn wait in the queue.
    listener = server.bridge.addListener(sender());
    asio::co_spawn(ws.get_executor(), writer(), asio::detached);
    beast::flat_buffer buffer;
    while (!closed) {
      co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      std::string data = beast::buffers_to_string(buffer.data());
      // Reads append to the buffer, so without this the next message would arrive with this one in
      // front of it.
      buffer.consume(buffer.size());
      onMessage(std::move(data), ws.got_binary());
    }
    // Reached after a read error, a page's own close, a message over the limit or close(), so the
    // bridge stops sending events here in all these cases.
    server.bridge.removeListener(listener);
    close();
  }
};

http::response<http::string_body> BrowserServer::Shared::assetResponse(const http::request<http::string_body>& req) {
  http::response<http::string_body> res{http::status::ok, req.version()};
  res.set(http::field::server, "Quorvex");
  res.set(http::field::cache_control, "no-cache");
  res.set("X-Content-Type-Options", "nosniff");
  // The same address gives compressed or plain bytes depending on the request, and a cache must
  // keep the two apart.
  res.set(http::field::vary, "Accept-Encoding");
  std::string_view target = sv(req.target());
  target = target.substr(0, target.find_first_of("?#"));
  const ServedAsset served = serveAsset(assets, target);
  if (!served.entry) {
    res.result(http::status::not_found);
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = "Not found\n";
    return res;
  }
  res.set(http::field::content_type, served.contentType);
  if (acceptsBrotli(sv(req[http::field::accept_encoding]))) {
    res.set(http::field::content_encoding, "br");
    // The table holds assets already compressed, so this path sends the stored bytes without
    // running the codec; the other path decompresses on each request.
    res.body().assign(served.entry->brotli);
  } else {
    try {
      res.body() = decompressAsset(*served.entry);
    } catch (const std::exception& e) {
      logLine(std::string("browser mode: ") + e.what());
      res.result(http::status::internal_server_error);
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body() = "Internal error\n";
    }
  }
  return res;
}

Awaitable<void> BrowserServer::Shared::acceptLoop() {
  auto self = shared_from_this();
  auto wait = kAcceptPauseFirst;
  while (!stopped) {
    beast::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      // stop() closes the acceptor, which ends a pending accept with operation_aborted.
      if (stopped || ec == asio::error::operation_aborted) break;
      // Out of descriptors: an idle connection gives one back, and the pause keeps the loop from
      // spinning on a listening socket that stays readable until a descriptor is free.
      if (ec == asio::error::no_descriptors || ec.value() == ENFILE) {
        if (dropOldest()) logLine("browser mode: out of file descriptors; closed the oldest connection");
      }
      pause.expires_after(wait);
      // stop() cancels this timer too, so shutting down does not wait out the pause; the loop
      // condition then sees the flag.
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      // Repeated failures wait 20, 40, 80, 160, 320, 640 and then 1000 ms each time; one
      // successful accept returns to 20.
      wait = std::min<std::chrono::milliseconds>(wait * 2, kAcceptPauseMost);
      continue;
    }
    wait = kAcceptPauseFirst;
    // Small bridge frames go out at once: with Nagle's algorithm a reply written after an event
    // frame waits for the browser's delayed acknowledgement (40 ms and more).
    socket.set_option(tcp::no_delay(true), ec);
    // Makes room before the new stream is added, so the list does not grow past the limit.
    // dropOldest() returning false ends the loop when the list is empty, which matters for a limit
    // of 0.
    while (streams.size() >= limits.maxConnections && dropOldest()) {
    }
    auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
    streams.push_back(stream);
    asio::co_spawn(acceptor.get_executor(), serveConnection(stream), asio::detached);
  }
}

Awaitable<void> BrowserServer::Shared::serveConnection(std::shared_ptr<beast::tcp_stream> stream) {
  auto self = shared_from_this();
  // Kept across requests, since a read may already have taken in the start of the next request on
  // this connection.
  beast::flat_buffer buffer;
  for (;;) {
    // A parser handles one message, so each round needs a fresh one.
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(64 * 1024);
    // Covers the wait for the request, so an idle kept-alive connection is closed, and runs on
    // through the reply's write, as nothing renews it in between.
    stream->expires_after(limits.requestWait);
    beast::error_code ec;
    co_await http::async_read(*stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      // Oversized requests get an answer; a timeout, a disconnect or malformed HTTP just ends the
      // connection. The version is given as 11 (HTTP/1.1) because no complete request is at hand
      // to copy it from.
      if (ec == http::error::header_limit || ec == http::error::body_limit) {
        http::response<http::string_body> res{http::status::request_header_fields_too_large, 11};
        res.set(http::field::content_type, "text/plain; charset=utf-8");
        res.body() = "Request too large\n";
        res.prepare_payload();
        res.keep_alive(false);
        co_await http::async_write(*stream, res, asio::redirect_error(asio::use_awaitable, ec));
      }
      break;
    }
    http::request<http::string_body> req = parser.release();

    auto textReply = [&](http::status status, std::string text) {
      http::response<http::string_body> res{status, req.version()};
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body() = std::move(text);
      res.prepare_payload();
      // Refusals close the connection; the successful token reply turns keep-alive back on where
      // the client wants it.
      res.keep_alive(false);
      return res;
    };
    http::response<http::string_body> res;
    std::string_view target = sv(req.target());
    const std::string_view path = target.substr(0, target.find('?'));
    const std::string_view query = target.find('?') == std::string_view::npos ? std::string_view{} : target.substr(target.find('?') + 1);

    // Tested before the path, so it applies to assets, the token and the bridge alike.
    if (!hostAllowed(sv(req[http::field::host]))) {
      res = textReply(http::status::forbidden, "Forbidden host\n");
    } else if (path == kTokenPath) {
      // The page trades a one-time code for the token; only a page of this server may ask.
      if (req.method() != http::verb::post) {
        res = textReply(http::status::method_not_allowed, "Method not allowed\n");
        res.set(http::field::allow, "POST");
      } else if (!originAllowed(sv(req[http::field::origin]))) {
        res = textReply(http::status::forbidden, "Forbidden origin\n");
      } else if (const std::string traded = tradeCode(trim(req.body())); traded.empty()) {
        res = textReply(http::status::forbidden, "Invalid or used code\n");
      } else {
        res = textReply(http::status::ok, traded);
        res.set(http::field::cache_control, "no-store");
        res.keep_alive(req.keep_alive());
      }
    } else if (path == kBridgePath) {
      // The upgrade, the token and the origin must all hold. The token travels in the query
      // because a page cannot add headers to a WebSocket request.
      if (!websocket::is_upgrade(req)) {
        res = textReply(http::status::bad_request, "WebSocket upgrade expected\n");
      } else if (!equalConstantTime(queryParam(query, "token"), token)) {
        res = textReply(http::status::forbidden, "Invalid token\n");
      } else if (!originAllowed(sv(req[http::field::origin]))) {
        res = textReply(http::status::forbidden, "Forbidden origin\n");
      } else {
        // The connection moves from one list to the other without suspending, so stop() finds it
        // in one of them.
        streams.remove(stream);
        stream->expires_never();
        auto session = std::make_shared<WsSession>(stream->release_socket(), *this);
        sockets.insert(session);
        // Lasts as long as the bridge connection does. The return afterwards skips the closing
        // code below, as the socket now belongs to the session.
        co_await session->run(std::move(req));
        sockets.erase(session);
        co_return;
      }
    } else if (req.method() != http::verb::get && req.method() != http::verb::head) {
      res = textReply(http::status::method_not_allowed, "Method not allowed\n");
      res.set(http::field::allow, "GET, HEAD");
    } else {
      res = assetResponse(req);
      res.keep_alive(req.keep_alive());
      res.prepare_payload();
      if (req.method() == http::verb::head) {
        // The length of the body a GET would carry, without the body.
        const auto length = res.body().size();
        res.body().clear();
        res.content_length(length);
      }
    }
    const bool keepAlive = res.keep_alive();
    co_await http::async_write(*stream, res, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !keepAlive) break;
  }
  beast::error_code ignored;
  stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream->close();
  streams.remove(stream);
}

BrowserServer::BrowserServer(asio::io_context& io, const AssetTable& assets, Bridge& bridge, std::string token,
                             std::uint16_t port, BrowserLimits limits)
    : shared_(std::make_shared<Shared>(io, assets, bridge, std::move(token), limits)) {
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  shared_->acceptor.open(endpoint.protocol());
  shared_->acceptor.set_option(asio::socket_base::reuse_address(true));
  shared_->acceptor.bind(endpoint);
  shared_->acceptor.listen();
  // Port 0 asks the system for a free port, so the real number is read back here. Opening, binding
  // and listening throw on failure, so a port in use makes construction fail.
  port_ = shared_->acceptor.local_endpoint().port();
  shared_->port = port_;
}

BrowserServer::~BrowserServer() { stop(); }

void BrowserServer::start() { asio::co_spawn(shared_->acceptor.get_executor(), shared_->acceptLoop(), asio::detached); }

// May be called more than once, as the destructor calls it too. The flag is set first so that the
// accept loop does not go round again.
void BrowserServer::stop() {
  if (shared_->stopped) return;
  shared_->stopped = true;
  beast::error_code ec;
  shared_->acceptor.close(ec);
  shared_->pause.cancel();
  // Copies keep these loops valid even if connections leave the lists while being closed. Their
  // coroutines end later, when the pending operations fail.
  const auto streams = shared_->streams;
  for (const auto& s : streams) s->close();
  const auto sockets = shared_->sockets;
  for (const auto& s : sockets) s->close();
}

// The token stands after "#", a part that browsers keep to themselves, so it is not sent with the
// request for the page.
std::string BrowserServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/#token=" + shared_->token;
}

// Makes a new code on each call, valid for `codeLifetime` and for one trade, so the address opens
// the page without containing the token.
std::string BrowserServer::oneTimeAddress() {
  return "http://127.0.0.1:" + std::to_string(port_) + "/#code=" + shared_->newCode();
}

}  // namespace quorvex::host
