#pragma once
// The application both front ends (quorvexctl, quorvex) run: the event loop, the real and virtual
// backends, the optional trace, the device SDK and the services it offers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "device/transport/composite_backend.h"
#include "device/transport/tracing_backend.h"
#include "services/service_operations.h"
#include "sim/virtual_backend.h"
#include "util/asio.h"

namespace quorvex::app {

struct RuntimeOptions {
  std::vector<std::string> virtuals;  // virtual keyboard descriptions, "MODEL[:option=value,...]"
  bool real = true;                   // include keyboards on this machine's HID bus
  std::string trace;                  // trace file, or empty
  hid::TransportOptions transport;
  // Settings of the online service and configuration files; nothing: the settings file and the
  // environment.
  std::optional<services::ServiceSettings> services;
};

class Runtime {
 public:
  // Throws std::invalid_argument for a bad virtual keyboard description and std::runtime_error when the
  // trace file cannot be written.
  explicit Runtime(const RuntimeOptions& options);
  ~Runtime();

  asio::io_context& io() { return io_; }
  sdk::DeviceSdk& sdk() { return *sdk_; }
  sim::VirtualBackend& virtualBackend() { return *virtual_; }
  // What the service operations share (settings, online clients).
  const std::shared_ptr<services::ServiceContext>& services() const { return services_; }
  // Stops every backend thread and timer; the loop can then run dry.
  void shutdown();
  // Serves what the device queues still hold (at most `limitMs`), then shuts down: a front end
  // that stops loses no write it already handed over.
  Awaitable<void> drainAndShutdown(long limitMs);
  // How long a front end waits for the queues at exit.
  static constexpr long kExitDrainMs = 15000;

  // Runs the loop on a thread of its own, idle or not, for a front end whose main thread belongs
  // to a window toolkit; everything touching the SDK is then posted to io(). An exception that
  // escapes a handler goes to `onFailure` on that thread, which must end the process.
  void startThread(std::function<void(const std::exception&)> onFailure);
  // Ends what startThread began: runs `first` on the loop, serves what the device queues hold
  // (at most kExitDrainMs), shuts down, stops the loop and joins its thread.
  void stopThread(std::function<void()> first = {});

 private:
  asio::io_context io_;
  std::unique_ptr<sim::VirtualBackend> virtual_;
  std::unique_ptr<hid::HidBackend> real_;
  std::unique_ptr<hid::CompositeBackend> composite_;
  std::unique_ptr<hid::TracingBackend> tracing_;
  std::unique_ptr<sdk::DeviceSdk> sdk_;
  std::shared_ptr<services::ServiceContext> services_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
};

}  // namespace quorvex::app
