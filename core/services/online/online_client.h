#pragma once
// Client of the maker's online service: the switch lists and the firmware pack of a keyboard,
// and the download of a firmware file. Requests run on a small worker pool (libcurl blocks) and
// complete on the caller's executor; each ends within the timeout setting.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "services/settings.h"
#include "util/asio.h"
#include "util/errors.h"

namespace quorvex::services {

inline constexpr const char* kApiKeyHeader = "Qp-API-Key";
inline constexpr const char* kRequestFailedText = "请求失败";
inline constexpr const char* kOfflineText =
    "The online service is not configured (no service base address): Quorvex works offline";

// A failed request. what() is the text to show the user: the envelope's `msg` (or "请求失败"), the
// text for the HTTP status, or the transport's own text. `message()` is the envelope's
// `message` when the service answered with an error envelope.
class OnlineError : public DeviceError {
 public:
  OnlineError(const std::string& shown, std::string message = {}, long httpStatus = 0)
      : DeviceError(shown), message_(std::move(message)), httpStatus_(httpStatus) {}
  const std::string& message() const { return message_; }
  long httpStatus() const { return httpStatus_; }

 private:
  std::string message_;
  long httpStatus_;
};

// The keyboard a query is about.
struct BoardQuery {
  std::uint32_t boardId = 0;
  int vid = 0;
  int pid = 0;
};

// The query string of a board: board_id (8 lower-case hex digits), vid, pid (4 each), t.
std::string boardQueryString(const BoardQuery& q, std::int64_t nowMs);

// Whether an address may be fetched: https, or http only to a loopback host.
bool isAllowedAddress(const std::string& url);

// The text shown for an HTTP status that is not success.
std::string httpStatusText(long status);

// What the service's answer becomes: `data` of a success envelope, the body itself when it has
// no `code`; throws OnlineError otherwise.
nlohmann::json unwrapEnvelope(long httpStatus, const std::string& body);

class OnlineClient {
 public:
  // `baseAddress` must be allowed (isAllowedAddress); throws OnlineError otherwise.
  OnlineClient(std::string baseAddress, const ServiceSettings& settings, asio::thread_pool& pool);

  const std::string& baseAddress() const { return base_; }

  // GET /getAxisList: the first-generation switch records.
  Awaitable<nlohmann::json> getAxisList();
  // GET /getAxisListV3: the switch groups of this board.
  Awaitable<nlohmann::json> getAxisListV3(BoardQuery q);
  // GET /getKeyboardFirmware: {firmware, firmwares}.
  Awaitable<nlohmann::json> getFirmwarePack(BoardQuery q);
  // The bytes of a firmware file (an absolute address, or a path under the base address's
  // host). Refuses a disallowed address and a file beyond the size setting.
  Awaitable<std::string> downloadFirmware(std::string url);

 private:
  Awaitable<nlohmann::json> getJson(std::string pathAndQuery);

  std::string base_;
  std::string apiKey_;
  long timeoutMs_;
  std::size_t maxDownloadBytes_;
  asio::thread_pool& pool_;
};

// One client per base address, made on first use and kept.
class OnlineClients {
 public:
  explicit OnlineClients(const ServiceSettings& settings) : settings_(settings) {}
  ~OnlineClients();
  // The client of the configured base address; OnlineError kOfflineText when none is set.
  OnlineClient& client();
  OnlineClient& clientFor(const std::string& baseAddress);
  // Points client() at another base address (empty: offline); clients made so far are kept.
  void setBaseAddress(std::string baseAddress) { settings_.baseAddress = std::move(baseAddress); }
  const std::string& baseAddress() const { return settings_.baseAddress; }

 private:
  ServiceSettings settings_;
  asio::thread_pool pool_{2};
  std::map<std::string, std::unique_ptr<OnlineClient>> clients_;
};

}  // namespace quorvex::services
