/*
 * Fetches JSON and firmware files with libcurl and turns every failed answer into an OnlineError.
 * The JSON calls build a path and go through getJson, which has perform run on a pool thread by
 * way of offload and then passes status and body to unwrapEnvelope. downloadFirmware takes the
 * same route to perform but checks the address first and returns the raw body. OnlineClients owns
 * the pool its clients refer to, so it has to outlive their requests.
 */
#include "services/online/online_client.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "util/json_limits.h"

namespace quorvex::services {

namespace {

using nlohmann::json;

// The JSON answers are small; anything beyond this is not the service.
constexpr std::size_t kMaxJsonBytes = 8u * 1024u * 1024u;

// Two pool threads can reach their first request together; call_once makes one initialise libcurl
// while the other waits.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HttpRequest {
  std::string url;
  std::string apiKey;
  long timeoutMs = 5000;
  std::size_t maxBytes = kMaxJsonBytes;
  // Also selects the request's manner in perform: true adds the JSON content type and refuses
  // redirects, false follows them.
  bool json = true;
};

struct HttpResponse {
  // Stays 0 after a transport failure, so callers test failure before they look at the status.
  long status = 0;
  std::string body;
  std::string failure;  // transport failure text; empty when an answer came
};

struct Sink {
  std::string* body;
  std::size_t max;
  bool tooLarge = false;
};

// libcurl calls this for each piece of the body. The limit is tested before appending, so the body
// never exceeds max: with 90 bytes held and a max of 100, a piece of 20 is dropped whole and the
// transfer ends.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->body->size() + n > sink->max) {
    sink->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  sink->body->append(data, n);
  return n;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Runs on a worker thread: one blocking request, bounded by the timeout.
HttpResponse perform(const HttpRequest& r) {
  globalInit();
  HttpResponse out;
  Easy easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) {
    out.failure = "cannot start a request";
    return out;
  }
  CURL* h = easy.get();
  Headers headers(nullptr, &curl_slist_free_all);
  const std::string keyHeader = std::string(kApiKeyHeader) + ": " + r.apiKey;
  // release gives up the old list before append returns its head again; otherwise reset would free
  // the list it has just been given. A null list makes append start a new one.
  if (!r.apiKey.empty()) headers.reset(curl_slist_append(headers.release(), keyHeader.c_str()));
  if (r.json) headers.reset(curl_slist_append(headers.release(), "Content-Type: application/json;charset=UTF-8"));
  char errorText[CURL_ERROR_SIZE] = {0};
  Sink sink{&out.body, r.maxBytes};
  curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
  // libcurl keeps this pointer and does not copy the list, so headers must live until the request
  // is done. The same holds for sink and errorText.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals for timeouts; signals affect the whole process, and this runs
  // on worker threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, r.timeoutMs);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, r.timeoutMs);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Downloads may be redirected to a file host, but only over https; the API is not redirected
  // (the key header would follow it).
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, r.json ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  const CURLcode rc = curl_easy_perform(h);
  // Tested before rc, because the stop forced by onData would otherwise be reported as a general
  // write error.
  if (sink.tooLarge) {
    out.failure = "the answer is larger than " + std::to_string(r.maxBytes) + " bytes";
    return out;
  }
  // Only transport trouble ends here. A 404 is still CURLE_OK and is passed on through status.
  if (rc != CURLE_OK) {
    out.failure = errorText[0] ? errorText : curl_easy_strerror(rc);
    return out;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  return out;
}

Awaitable<HttpResponse> performAsync(HttpRequest r) { co_return perform(r); }

// The blocking call occupies a pool thread while the awaiting coroutine is suspended. The request
// is moved along by value, so the worker does not depend on the caller's copy.
Awaitable<HttpResponse> offload(asio::thread_pool& pool, HttpRequest r) {
  auto task = asio::co_spawn(pool, performAsync(std::move(r)), asio::use_awaitable);
  co_return co_await std::move(task);
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Pads with zeros up to width but does not cut longer values: 26 at width 8 gives 0000001a. That
// is why boardQueryString masks vid and pid to 16 bits before asking for 4 digits.
std::string hex(unsigned long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lx", width, value);
  return buf;
}

bool isLoopbackHost(std::string host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8, written as four decimal parts
  unsigned a = 0, b = 0, c = 0, d = 0;
  char tail = 0;
  // The extra %c detects trailing text: exactly 4 conversions means four numbers and nothing after
  // them. "127.0.0.1.example" converts 5 and "127.1" only 2, so both are refused.
  return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a == 127 && b < 256 && c < 256 && d < 256;
}

struct UrlParts {
  std::string scheme;
  std::string host;
};

std::optional<UrlParts> parseUrl(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  // With flags 0 libcurl does not guess a missing scheme, so an address without one gives nullopt.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  char* host = nullptr;
  std::optional<UrlParts> out;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    out = UrlParts{scheme, host};
  }
  // libcurl allocated both strings and UrlParts has copied them. Either may still be null if its
  // lookup failed, which curl_free accepts.
  curl_free(scheme);
  curl_free(host);
  return out;
}

// An address relative to the base address's host ("/files/x.bin") made absolute.
std::string resolve(const std::string& base, const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  // Setting a second URL on the same handle resolves it against the first. A path starting with
  // "/" replaces the base's whole path, and an absolute address replaces everything.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return url;
  }
  char* full = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &full, 0) != CURLUE_OK) return url;
  std::string out = full;
  curl_free(full);
  return out;
}

}  // namespace

std::string boardQueryString(const BoardQuery& q, std::int64_t now) {
  return "board_id=" + hex(q.boardId, 8) + "&vid=" + hex(static_cast<unsigned>(q.vid) & 0xffffu, 4) +
         "&pid=" + hex(static_cast<unsigned>(q.pid) & 0xffffu, 4) + "&t=" + std::to_string(now);
}

bool isAllowedAddress(const std::string& url) {
  const auto parts = parseUrl(url);
  if (!parts) return false;
  if (parts->scheme == "https") return true;
  return parts->scheme == "http" && isLoopbackHost(parts->host);
}

std::string httpStatusText(long status) {
  switch (status) {
    case 401: return "未授权，请重新登录";
    case 403: return "拒绝访问";
    case 404: return "请求错误，未找到该资源";
    case 500: return "服务器错误";
    default: return "Request failed with status code " + std::to_string(status);
  }
}

json unwrapEnvelope(long httpStatus, const std::string& body) {
  // The status decides first, so the body of an HTTP error is not parsed and its text comes from
  // httpStatusText.
  if (httpStatus < 200 || httpStatus > 299) throw OnlineError(httpStatusText(httpStatus), {}, httpStatus);
  // Measured on the raw text, before parse builds a tree that deep.
  if (jsonNestingDepth(body) > kMaxJsonDepth) {
    throw OnlineError("The service's answer is not JSON",
                      "JSON nested more than " + std::to_string(kMaxJsonDepth) + " levels deep", httpStatus);
  }
  // The false turns off parse exceptions; bad input yields a discarded value, reported below as an
  // OnlineError.
  json answer = json::parse(body, nullptr, false);
  if (answer.is_discarded()) throw OnlineError("The service's answer is not JSON", {}, httpStatus);
  if (!answer.is_object() || !answer.contains("code")) return answer;
  const json& code = answer["code"];
  // Compared as a double, so 200 and 200.0 both succeed, while the string "200" counts as an
  // error. A success without data returns null.
  if (code.is_number() && code.get<double>() == 200) return answer.value("data", json(nullptr));
  // A msg that is missing or not a string becomes empty, and kRequestFailedText is shown in its
  // place.
  const std::string msg = answer.value("msg", json("")).is_string() ? answer.value("msg", "") : "";
  const json& message = answer.value("message", json(""));
  throw OnlineError(msg.empty() ? kRequestFailedText : msg, message.is_string() ? message.get<std::string>() : message.dump(),
                    httpStatus);
}

OnlineClient::OnlineClient(std::string baseAddress, const ServiceSettings& settings, asio::thread_pool& pool)
    : base_(std::move(baseAddress)),
      apiKey_(settings.apiKey),
      timeoutMs_(settings.timeoutMs),
      maxDownloadBytes_(settings.maxDownloadBytes),
      pool_(pool) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
  // Runs after the trailing slashes are removed; request paths bring their own leading slash.
  if (!isAllowedAddress(base_)) {
    throw OnlineError("The service address must be https (http only to this computer): " + base_);
  }
}

Awaitable<json> OnlineClient::getJson(std::string pathAndQuery) {
  HttpRequest r{base_ + pathAndQuery, apiKey_, timeoutMs_, kMaxJsonBytes, true};
  const HttpResponse resp = co_await offload(pool_, std::move(r));
  if (!resp.failure.empty()) throw OnlineError(resp.failure);
  co_return unwrapEnvelope(resp.status, resp.body);
}

Awaitable<json> OnlineClient::getAxisList() {
  std::string path = "/getAxisList?t=" + std::to_string(nowMs());
  co_return co_await getJson(std::move(path));
}

Awaitable<json> OnlineClient::getAxisListV3(BoardQuery q) {
  std::string path = "/getAxisListV3?" + boardQueryString(q, nowMs());
  co_return co_await getJson(std::move(path));
}

Awaitable<json> OnlineClient::getFirmwarePack(BoardQuery q) {
  std::string path = "/getKeyboardFirmware?" + boardQueryString(q, nowMs());
  co_return co_await getJson(std::move(path));
}

Awaitable<std::string> OnlineClient::downloadFirmware(std::string url) {
  // Resolved first, so that the check below sees the address that will really be fetched.
  const std::string full = resolve(base_, url);
  if (!isAllowedAddress(full)) {
    throw OnlineError("Refusing to download firmware from " + full + ": https only (http only from this computer)");
  }
  // The key goes only to the service's own host.
  const bool sameHost = parseUrl(full) && parseUrl(base_) && parseUrl(full)->host == parseUrl(base_)->host;
  HttpRequest r{full, sameHost ? apiKey_ : std::string(), timeoutMs_, maxDownloadBytes_, false};
  const HttpResponse resp = co_await offload(pool_, std::move(r));
  if (!resp.failure.empty()) throw OnlineError(resp.failure);
  // Checked here because the file's bytes do not pass through unwrapEnvelope, which does this for
  // JSON answers.
  if (resp.status < 200 || resp.status > 299) throw OnlineError(httpStatusText(resp.status), {}, resp.status);
  co_return resp.body;
}

// The body runs before the members are destroyed, so requests still on the pool finish while the
// clients exist. It blocks until they have.
OnlineClients::~OnlineClients() { pool_.join(); }

// Reads the address on each call, so setBaseAddress takes effect with the next one. The empty case
// is caught here to show the offline text and not the constructor's https message.
OnlineClient& OnlineClients::client() {
  if (settings_.baseAddress.empty()) throw OnlineError(kOfflineText);
  return clientFor(settings_.baseAddress);
}

// The client is built before it is stored: if its constructor refuses the address, the map stays
// unchanged. Keys are the text as given, so the same address with and without a trailing slash
// gets two clients. References stay valid as more are added, since the map holds pointers.
OnlineClient& OnlineClients::clientFor(const std::string& baseAddress) {
  auto it = clients_.find(baseAddress);
  if (it == clients_.end()) {
    it = clients_.emplace(baseAddress, std::make_unique<OnlineClient>(baseAddress, settings_, pool_)).first;
  }
  return *it->second;
}

}  // namespace quorvex::services
