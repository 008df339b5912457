/*
 * Runs a small HTTP server on the loopback interface that plays the online service. The
 * constructor binds a port and starts acceptLoop, which hands each connection to its own serve
 * coroutine; serve reads one request, records it, then applies a fault set for its path or lets
 * answer build the normal reply. Options, faults and recorded requests live in one State, shared
 * by pointer with the coroutines, so it outlives the FakeService while a connection is still being
 * served. Nothing locks that state, so calls on the service must not run at the same time as the
 * executor's handlers.
 */
#include "sim/fake_service.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "sim/firmware_image.h"
#include "util/log.h"

namespace quorvex::sim {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;

struct FakeService::State {
  explicit State(const Executor& ex) : acceptor(ex) {}
  tcp::acceptor acceptor;
  FakeServiceOptions options;
  std::map<std::string, FakeFault> faults;
  std::vector<FakeRequest> requests;
  // Stored because a closed acceptor can no longer report its endpoint; port() and baseAddress()
  // still work after stop().
  unsigned short port = 0;
};

namespace {

constexpr std::string_view kApiPrefix = "/api/v1";

// Splits at each '&' and at the first '=' of a part, without percent-decoding: "a=1&b=x=y&c" gives
// a "1", b "x=y" and c "". A repeated key keeps its last value.
std::map<std::string, std::string> parseQuery(std::string_view q) {
  std::map<std::string, std::string> out;
  while (!q.empty()) {
    const auto amp = q.find('&');
    const std::string_view pair = q.substr(0, amp);
    const auto eq = pair.find('=');
    out[std::string(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return out;
}

// The 200 is the service's own code inside the body, separate from the HTTP status.
json envelope(json data) { return {{"code", 200}, {"msg", "success"}, {"message", "ok"}, {"data", std::move(data)}}; }

// firmwarePack builds its links and answer matches requested paths with this one name, so both
// sides follow a change made here.
std::string firmwareName(const std::string& version) { return "QV_HE104_v" + version + ".bin"; }

std::string defaultFirmware(const std::string& version) {
  std::string bytes = "QVFW" + version;
  bytes.resize(4096);
  for (std::size_t i = 4 + version.size(); i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  return bytes;
}

// Lists the current version first, then the older ones in the order of the options. The links
// repeat the host the client asked for, ephemeral port included, so that downloads come back to
// this server.
json firmwarePack(const FakeServiceOptions& o, const std::string& host) {
  const std::string files = "http://" + host + "/files/";
  json history = json::array();
  history.push_back({{"firmware_version", "v" + o.firmwareVersion}, {"firmware_time", "2024-05-20"},
                     {"firmware_file", files + firmwareName(o.firmwareVersion)}});
  for (const auto& v : o.historyVersions) {
    history.push_back({{"firmware_version", "v" + v}, {"firmware_time", "2024-01-10"}, {"firmware_file", files + firmwareName(v)}});
  }
  return {{"firmware", {{"firmware_name", firmwareName(o.firmwareVersion)}, {"firmware_version", "v" + o.firmwareVersion},
                        {"firmware_file", files + firmwareName(o.firmwareVersion)}}},
          {"firmwares", std::move(history)}};
}

using Response = http::response<http::string_body>;

Response makeResponse(unsigned version, http::status status, std::string body, const char* type) {
  Response res{status, version};
  res.set(http::field::content_type, type);
  // serve handles one request per connection, so the client must not reuse it.
  res.keep_alive(false);
  res.body() = std::move(body);
  // Derives Content-Length from the body, so it has to follow the body's assignment.
  res.prepare_payload();
  return res;
}

Response answer(FakeService::State& st, const http::request<http::string_body>& req, const FakeRequest& r) {
  const unsigned v = req.version();
  // Checked before the path, so a wrong key gets 401 for firmware files and unknown paths too.
  if (r.apiKey != st.options.apiKey) return makeResponse(v, http::status::unauthorized, R"({"error":"unauthorized"})", "application/json");
  if (r.path.rfind("/files/", 0) == 0) {
    // A copy, because the current version is appended to it and the options must keep their
    // history list unchanged.
    auto versions = st.options.historyVersions;
    versions.push_back(st.options.firmwareVersion);
    for (const auto& version : versions) {
      if (r.path == "/files/" + firmwareName(version)) {
        std::string bytes = st.options.firmwareBytes ? st.options.firmwareBytes(version) : defaultFirmware(version);
        return makeResponse(v, http::status::ok, std::move(bytes), "application/octet-stream");
      }
    }
    return makeResponse(v, http::status::not_found, "not found", "text/plain");
  }
  if (r.path.rfind(kApiPrefix, 0) != 0) return makeResponse(v, http::status::not_found, "not found", "text/plain");
  const std::string op = r.path.substr(kApiPrefix.size());
  json data;
  if (op == "/getAxisList") {
    data = fakeAxisListV1();
  } else if (op == "/getAxisListV3") {
    data = fakeAxisGroupsV2();
  } else if (op == "/getKeyboardFirmware") {
    data = firmwarePack(st.options, std::string(req[http::field::host]));
  } else {
    return makeResponse(v, http::status::not_found, "not found", "text/plain");
  }
  return makeResponse(v, http::status::ok, envelope(std::move(data)).dump(), "application/json");
}

// When several faults are set, the HTTP status wins over the raw body, and the raw body over the
// error envelope. The last two travel under HTTP 200, so a client notices them only by reading the
// body.
Response faulted(unsigned version, const FakeFault& f) {
  if (f.httpStatus != 0) {
    return makeResponse(version, static_cast<http::status>(f.httpStatus), R"({"error":"fault"})", "application/json");
  }
  if (f.rawBody) return makeResponse(version, http::status::ok, f.rawBody->dump(), "application/json");
  if (f.code) {
    const json body = {{"code", *f.code}, {"msg", f.msg}, {"message", f.message}, {"data", nullptr}};
    return makeResponse(version, http::status::ok, body.dump(), "application/json");
  }
  return {};
}

Awaitable<void> serve(std::shared_ptr<FakeService::State> st, tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  // Set once for the whole exchange, so a fault's delay uses up time that the write needs.
  stream.expires_after(std::chrono::seconds(10));
  beast::flat_buffer buffer;
  http::request<http::string_body> req;
  co_await http::async_read(stream, buffer, req, asio::use_awaitable);

  const std::string target(req.target());
  const auto q = target.find('?');
  FakeRequest r;
  r.path = target.substr(0, q);
  if (q != std::string::npos) r.query = parseQuery(std::string_view(target).substr(q + 1));
  r.apiKey = std::string(req["Qp-API-Key"]);
  r.contentType = std::string(req[http::field::content_type]);
  // Recorded before faults and the key check, so refused and faulted requests show up in
  // requests() as well.
  st->requests.push_back(r);

  // "/api/v1/getAxisList" is looked up as "/getAxisList", while "/files/NAME" keeps its whole
  // path.
  const std::string faultKey = r.path.rfind(kApiPrefix, 0) == 0 ? r.path.substr(kApiPrefix.size()) : r.path;
  Response res;
  bool answered = false;
  const auto fault = st->faults.find(faultKey);
  if (fault != st->faults.end()) {
    // Copied, because setFault or clearFaults may change the map while the delay is being waited
    // out.
    const FakeFault f = fault->second;
    if (f.delayMs > 0) {
      asio::steady_timer timer(stream.get_executor());
      timer.expires_after(std::chrono::milliseconds(f.delayMs));
      co_await timer.async_wait(asio::use_awaitable);
    }
    // A fault with only a delay falls through to the normal answer; the others replace it, key
    // check included.
    if (f.httpStatus != 0 || f.code || f.rawBody) {
      res = faulted(req.version(), f);
      answered = true;
    }
  }
  if (!answered) res = answer(*st, req, r);
  co_await http::async_write(stream, res, asio::use_awaitable);
  // The response is already written, so an error here, such as a client that has gone, is ignored.
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
}

Awaitable<void> acceptLoop(std::shared_ptr<FakeService::State> st) {
  while (st->acceptor.is_open()) {
    boost::system::error_code ec;
    tcp::socket socket = co_await st->acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    // stop() closes the acceptor, which completes the pending accept with an error and ends the
    // loop here.
    if (ec) co_return;
    // Each connection runs on its own, so a delayed answer does not hold up the next accept. A
    // failed read or write ends just that connection, with a log line.
    asio::co_spawn(st->acceptor.get_executor(), serve(st, std::move(socket)), [](std::exception_ptr e) {
      if (!e) return;
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        logLine(std::string("fake service: ") + x.what());
      }
    });
  }
}

}  // namespace

json fakeAxisListV1() {
  return json::array({
      {{"axis_id", 1}, {"axis_name", "Gateron Magnetic Jade"}, {"axis_color", "#3fbf7f"}, {"brand", "GATERON"}, {"drive_range", 3.5}},
      {{"axis_id", 2}, {"axis_name", "Gateron Magnetic White"}, {"axis_color", "#ffffff"}, {"brand", "GATERON"}, {"drive_range", 4.0}},
      {{"axis_id", 3}, {"axis_name", "TTC Magnetic"}, {"axis_color", "#ff7f00"}, {"brand", "TTC"}, {"drive_range", 3.4}},
      {{"axis_id", 4}, {"axis_name", "Generic Hall"}, {"axis_color", "#888"}, {"brand", "other"}, {"drive_range", 3.8}},
  });
}

// Switch 101 appears in both groups, so a client meets a duplicate id. The coefficient is found
// only inside "aixsDetail", a spelling that is part of the answer.
json fakeAxisGroupsV2() {
  auto sw = [](int id, const char* name, const char* colour, int rangeMax, int coefficient, const char* group) {
    return json{{"axis_id", id},
                {"axis_name", name},
                {"axis_color", colour},
                {"axis_range_max", rangeMax},
                {"type_name_en", group},
                {"aixsDetail", json::array({{{"axis_id", id}, {"axis_range_max", rangeMax}, {"axis_coefficient", coefficient}}})}};
  };
  return json::array({
      {{"type_name", "佳达隆"}, {"type_name_en", "Gateron"},
       {"list", json::array({sw(101, "Jade Pro", "#3fbf7f", 3500, 118, "Gateron"), sw(102, "White", "#fff", 4000, 96, "Gateron")})}},
      {{"type_name", "其他"}, {"type_name_en", "Other"},
       {"list", json::array({sw(201, "Generic Hall", "#888", 3800, 100, "Other"), sw(101, "Jade Pro", "#3fbf7f", 3500, 118, "Other")})}},
  });
}

// Replaces the default pattern with complete images that pass checkFirmwareImage.
FakeServiceOptions virtualKeyboardService(std::string apiKey) {
  FakeServiceOptions options;
  options.apiKey = std::move(apiKey);
  options.firmwareBytes = firmwareFileForVersion;
  return options;
}

// Failures to open, bind or listen throw from here. Port 0 lets the system choose a free port,
// which is known only after the bind. The accept loop gets the state rather than this object, so
// it may finish after the destructor.
FakeService::FakeService(const Executor& ex, FakeServiceOptions options) : state_(std::make_shared<State>(ex)) {
  state_->options = std::move(options);
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  asio::co_spawn(ex, acceptLoop(state_), asio::detached);
}

FakeService::~FakeService() { stop(); }

unsigned short FakeService::port() const { return state_->port; }
std::string FakeService::baseAddress() const { return "http://127.0.0.1:" + std::to_string(port()) + std::string(kApiPrefix); }
void FakeService::setFault(const std::string& path, FakeFault fault) { state_->faults[path] = std::move(fault); }
void FakeService::clearFaults() { state_->faults.clear(); }
// The list grows as requests arrive, so iterators into it must not be kept while the executor
// runs.
const std::vector<FakeRequest>& FakeService::requests() const { return state_->requests; }

// May be called repeatedly; connections already accepted are still served to their end.
void FakeService::stop() {
  beast::error_code ec;
  if (state_->acceptor.is_open()) state_->acceptor.close(ec);
}

}  // namespace quorvex::sim
