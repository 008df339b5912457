/*
 * Builds the object graph a front end runs on and takes it down again. Requests pass from the SDK
 * through the optional tracing layer to the composite, which spreads over the real and virtual
 * backends; all of them share one event loop. A front end either runs that loop itself or pairs
 * startThread with stopThread, which drains the device queues before the loop stops.
 */
#include "app/runtime.h"

#include <chrono>
#include <future>

#include "services/media/media_operations.h"
#include "services/service_operations.h"
#include "util/log.h"

#include "device/transport/hidapi_backend.h"
#include "sim/virtual_keyboard_config.h"

namespace quorvex::app {

Runtime::Runtime(const RuntimeOptions& options) {
  virtual_ = std::make_unique<sim::VirtualBackend>(io_.get_executor());
  for (const auto& description : options.virtuals) virtual_->plug(sim::parseVirtualKeyboard(description));
  // Keyboards present at start are found by listing; their plug events are not news.
  io_.poll();
  // poll() leaves the loop stopped once it runs out of work; without the restart a later run()
  // would return at once.
  io_.restart();
  std::vector<hid::HidBackend*> backends{virtual_.get()};
  if (options.real) {
    real_ = std::make_unique<hid::HidapiBackend>(io_.get_executor());
    // The list holds plain pointers, real backend first; the members keep ownership.
    backends.insert(backends.begin(), real_.get());
  }
  composite_ = std::make_unique<hid::CompositeBackend>(backends);
  hid::HidBackend* backend = composite_.get();
  if (!options.trace.empty()) {
    tracing_ = std::make_unique<hid::TracingBackend>(*composite_, std::make_shared<hid::TraceWriter>(options.trace));
    backend = tracing_.get();
  }
  sdk::DeviceSdkSettings settings;
  settings.transport = options.transport;
  sdk_ = std::make_unique<sdk::DeviceSdk>(io_.get_executor(), *backend, settings);
  // Quorvex's own front ends permit every keyboard of the family that is plugged in; a window
  // that asks the user replaces this chooser.
  sdk_->deviceBase().hidService().setChooser(
      [](std::vector<hid::HidHandlePtr> candidates) -> Awaitable<std::vector<hid::HidHandlePtr>> {
        co_return candidates;
      });
  sdk_->addServiceOperations(
      [this](sdk::OperationRegistry& r) { media::registerMediaOperations(r, &sdk_->displayerController); });
  // Configuration files and the online service, with the settings of the file and environment.
  services::ServiceSettings serviceSettings;
  if (options.services) {
    serviceSettings = *options.services;
  } else {
    // The assignment happens only when loading succeeds, so after an exception serviceSettings
    // still holds its defaults.
    try {
      std::vector<std::string> noArguments;
      serviceSettings = services::loadServiceSettings(noArguments);
    } catch (const std::exception& e) {
      logLine(std::string("Service settings not read, using the defaults: ") + e.what());
    }
  }
  services_ = std::make_shared<services::ServiceContext>(serviceSettings);
  sdk_->addServiceOperations(
      [this](sdk::OperationRegistry& r) { services::registerServiceOperations(r, *sdk_, services_); });
}

Runtime::~Runtime() {
  // Reached with a live thread only when stopThread was not called: queued requests are not
  // drained, and the join keeps shutdown() from running beside a handler.
  if (thread_.joinable()) {
    io_.stop();
    thread_.join();
  }
  shutdown();
}

void Runtime::startThread(std::function<void(const std::exception&)> onFailure) {
  // The guard must exist before the thread starts, or run() could find no work and return
  // immediately.
  work_.emplace(asio::make_work_guard(io_));
  thread_ = std::thread([this, onFailure = std::move(onFailure)] {
    try {
      io_.run();
    } catch (const std::exception& e) {
      onFailure(e);
    }
  });
}

void Runtime::stopThread(std::function<void()> first) {
  if (!thread_.joinable()) return;
  std::promise<void> closed;
  asio::post(io_, [&] {
    if (first) first();
    // The completion handler ignores the exception, so the wait below ends whether draining
    // succeeded or threw. It refers to locals of this function, which stay alive until the join.
    asio::co_spawn(io_, drainAndShutdown(kExitDrainMs), [&closed](std::exception_ptr) { closed.set_value(); });
  });
  // Released after the post, so run() still has the closing work to serve.
  work_.reset();
  // Waits at most 15000 + 2000 = 17000 ms, leaving shutdown some time beyond the drain limit.
  closed.get_future().wait_for(std::chrono::milliseconds(kExitDrainMs + 2000));
  io_.stop();
  thread_.join();
}

Awaitable<void> Runtime::drainAndShutdown(long limitMs) {
  // g++ 12 miscompiles a co_await inside a short-circuit condition (the frame traps): await first.
  if (sdk_) {
    const bool drained = co_await sdk_->deviceBase().drain(limitMs);
    if (!drained) logLine("Stopping with requests still queued: " + std::to_string(sdk_->deviceBase().pendingRequests()));
  }
  shutdown();
}

void Runtime::shutdown() {
  // The device closes before the backends beneath it. After stopThread the destructor comes here
  // again, so both calls must bear repeating.
  if (sdk_) sdk_->closeDevice();
  if (composite_) composite_->shutdown();
}

}  // namespace quorvex::app
