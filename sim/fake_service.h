#pragma once
// A stand-in for the online service, for tests and demonstrations: a small HTTP server on the
// loopback interface answering the service's paths under /api/v1 in its envelope with synthetic
// switch lists and firmware packs, and serving firmware files under /files/. Faults can be set
// per path: an HTTP status, an error envelope, a body without envelope, a delay.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/asio.h"

namespace quorvex::sim {

struct FakeFault {
  int httpStatus = 0;                    // non-zero: answer with this status and no envelope
  std::optional<int> code;               // answer {code, msg, message, data: null}
  std::string msg;
  std::string message;
  std::optional<nlohmann::json> rawBody; // answer this body as it is
  int delayMs = 0;                       // wait this long before answering

  static FakeFault status(int httpStatus) {
    FakeFault f;
    f.httpStatus = httpStatus;
    return f;
  }
  static FakeFault envelope(int code, std::string msg, std::string message) {
    FakeFault f;
    f.code = code;
    f.msg = std::move(msg);
    f.message = std::move(message);
    return f;
  }
  static FakeFault body(nlohmann::json raw) {
    FakeFault f;
    f.rawBody = std::move(raw);
    return f;
  }
  static FakeFault delay(int ms) {
    FakeFault f;
    f.delayMs = ms;
    return f;
  }
};

struct FakeRequest {
  std::string path;                          // without the query
  std::map<std::string, std::string> query;
  std::string apiKey;                        // the Qp-API-Key header ("" when missing)
  std::string contentType;
};

struct FakeServiceOptions {
  std::string apiKey = "A1F07C29E4B35D6810FE27C9B4D05A63";  // requests without it get 401
  std::string firmwareVersion = "1.3.0.0";
  std::vector<std::string> historyVersions{"1.2.8.0", "1.2.0.0"};
  // The bytes of the firmware file of a version; a fixed pattern when empty.
  std::function<std::string(const std::string& version)> firmwareBytes;
};

// The fake as the front ends start it: requests must carry `apiKey`, and its firmware files are
// images the virtual keyboards' boot loader accepts.
FakeServiceOptions virtualKeyboardService(std::string apiKey);

class FakeService {
 public:
  // Listens on 127.0.0.1 at an ephemeral port, serving on `ex` until destroyed or stopped.
  FakeService(const Executor& ex, FakeServiceOptions options = {});
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  unsigned short port() const;
  // http://127.0.0.1:PORT/api/v1
  std::string baseAddress() const;
  // Faults by path ("/getAxisList", "/getAxisListV3", "/getKeyboardFirmware", "/files/NAME").
  void setFault(const std::string& path, FakeFault fault);
  void clearFaults();
  const std::vector<FakeRequest>& requests() const;
  void stop();

  struct State;  // shared with the connections being served

 private:
  std::shared_ptr<State> state_;
};

// The synthetic answers, also for tests that check what a client made of them.
nlohmann::json fakeAxisListV1();
nlohmann::json fakeAxisGroupsV2();

}  // namespace quorvex::sim
