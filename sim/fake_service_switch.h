#pragma once
// Points the online operations at a fake update service running inside the process, and back:
// the host's --fake-service and its online.fakeService method, for demonstrations and tests without
// the real service. The fake serves synthetic switch data and firmware images the virtual
// keyboards accept.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "services/service_operations.h"
#include "sim/fake_service.h"
#include "util/asio.h"

namespace quorvex::sim {

class FakeServiceSwitch {
 public:
  FakeServiceSwitch(const Executor& ex, std::shared_ptr<services::ServiceContext> services);
  ~FakeServiceSwitch();
  FakeServiceSwitch(const FakeServiceSwitch&) = delete;
  FakeServiceSwitch& operator=(const FakeServiceSwitch&) = delete;

  // Starts the fake (on) or stops it and restores the configured address (off); returns status().
  nlohmann::json set(bool on);
  // {fake: bool, online: bool (an address is set), baseAddress}
  nlohmann::json status() const;

 private:
  Executor ex_;
  std::shared_ptr<services::ServiceContext> services_;
  std::string configuredAddress_;
  std::unique_ptr<FakeService> fake_;
};

}  // namespace quorvex::sim
