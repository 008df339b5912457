#pragma once
// Browser mode: the asset table over HTTP and the bridge over a WebSocket, on 127.0.0.1 only.
// Every request must name this server in its Host header (a page of another site cannot reach it
// through a rebound name); the bridge also requires the per-launch token in its address and an
// Origin of this server.
//
// The bridge lives at "/__bridge?token=...". A text frame is one JSON message; a binary frame is
// [JSON length, 4 bytes big-endian][JSON message][raw bytes], the bytes taking the place of each
// parameter {"$bytes": true}.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "src/asset_table.h"
#include "src/bridge.h"
#include "util/asio.h"

namespace quorvex::host {

// 32 random bytes as hex, from the system's random source.
std::string makeToken();
// True when the client's Accept-Encoding admits Brotli.
bool acceptsBrotli(std::string_view acceptEncoding);

// What one local client may hold of the server before it proves it is the page.
struct BrowserLimits {
  // HTTP connections open at once (the page's own asset loads need a handful); past it the
  // connection open longest is closed to make room.
  std::size_t maxConnections = 64;
  // How long a connection may take to send its next request (the upgrade included) before it is
  // dropped.
  std::chrono::milliseconds requestWait = std::chrono::seconds(5);
  // How long a one-time start address stays valid.
  std::chrono::milliseconds codeLifetime = std::chrono::seconds(60);
};

class BrowserServer {
 public:
  // Binds 127.0.0.1:port (0 for any free port). Throws boost::system::system_error when it cannot.
  BrowserServer(asio::io_context& io, const AssetTable& assets, Bridge& bridge, std::string token, std::uint16_t port,
                BrowserLimits limits = {});
  ~BrowserServer();

  void start();
  // Stops accepting and closes every connection.
  void stop();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT/#token=..."
  std::string address() const;
  // "http://127.0.0.1:PORT/#code=...": an address to hand to another program (a browser started
  // for the user), whose command line any local user can read. The code is good once, for
  // BrowserLimits::codeLifetime: the page trades it for the token with POST /__token (body: the
  // code; answer: the token as text), so the token itself never appears in a command line.
  std::string oneTimeAddress();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::uint16_t port_ = 0;
};

}  // namespace quorvex::host
