/*
 * Switches the online operations between the configured address and a fake service in the same
 * process. Each change writes the address to both the shared settings and the online client, which
 * keeps the two in step.
 */
#include "sim/fake_service_switch.h"

#include "services/online/online_client.h"
#include "util/log.h"

namespace quorvex::sim {

// The address is read through services_, since the parameter has been moved from by then;
// services_ must stay declared before configuredAddress_.
FakeServiceSwitch::FakeServiceSwitch(const Executor& ex, std::shared_ptr<services::ServiceContext> services)
    : ex_(ex), services_(std::move(services)), configuredAddress_(services_->settings.baseAddress) {}

FakeServiceSwitch::~FakeServiceSwitch() {
  if (fake_) fake_->stop();
}

// Asking for the state already in effect changes nothing.
nlohmann::json FakeServiceSwitch::set(bool on) {
  if (on && !fake_) {
    fake_ = std::make_unique<FakeService>(ex_, virtualKeyboardService(services_->settings.apiKey));
    services_->settings.baseAddress = fake_->baseAddress();
    services_->online->setBaseAddress(fake_->baseAddress());
    logLine("online service: the fake service at " + fake_->baseAddress());
  } else if (!on && fake_) {
    fake_->stop();
    fake_.reset();
    services_->settings.baseAddress = configuredAddress_;
    services_->online->setBaseAddress(configuredAddress_);
    logLine("online service: back to the configured address");
  }
  return status();
}

nlohmann::json FakeServiceSwitch::status() const {
  const std::string& address = services_->settings.baseAddress;
  return {{"fake", fake_ != nullptr}, {"online", !address.empty()}, {"baseAddress", address}};
}

}  // namespace quorvex::sim
