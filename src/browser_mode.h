#pragma once
// Browser mode: the asset table over HTTP and the bridge over a WebSocket, on 127.0.0.1 only.
// Every request must name this server in its Host header (a page of another site cannot reach it
// through a rebound name); the bridge also requires the per-launch token in its address and an
// Origin of this server.
//
// The bridge lives at "/__bridge?token=...". A text frame is one JSON message; a binary frame is
// [JSON length, 4 bytes big-endian][JSON message][raw bytes], the bytes taking the place of each
// parameter {"$bytes": true}.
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

class BrowserServer {
 public:
  // Binds 127.0.0.1:port (0 for any free port). Throws boost::system::system_error when it cannot.
  BrowserServer(asio::io_context& io, const AssetTable& assets, Bridge& bridge, std::string token, std::uint16_t port);
  ~BrowserServer();

  void start();
  // Stops accepting and closes every connection.
  void stop();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT/#token=..."
  std::string address() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::uint16_t port_ = 0;
};

}  // namespace quorvex::host
