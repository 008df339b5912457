#pragma once
// A device SDK over the virtual backend, an event loop the test drives, and captured log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "sim/virtual_backend.h"
#include "sim/virtual_keyboard_config.h"
#include "util/log.h"

namespace quorvex::testing {

class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = setLogSink([this](std::string_view line) { logs.emplace_back(line); });
  }
  void TearDown() override {
    sdk.reset();
    backend.shutdown();
    setLogSink(previousSink_);
  }

  sim::VirtualKeyboard& plug(const std::string& description) {
    auto& kb = backend.plug(sim::parseVirtualKeyboard(description));
    io.poll();  // deliver the plug events before the SDK exists: the keyboard is simply there
    io.restart();
    return kb;
  }

  // An SDK whose chooser permits every candidate it is shown.
  void makeSdk(int replyTimeoutMs = 100, hid::HidBackend* over = nullptr, int reconnectDelayMs = 10) {
    sdk::DeviceSdkSettings settings;
    settings.transport.replyTimeoutMs = replyTimeoutMs;
    settings.transport.reconnectDelayMs = reconnectDelayMs;
    sdk = std::make_unique<sdk::DeviceSdk>(io.get_executor(), over ? *over : backend, settings);
    sdk->deviceBase().hidService().setChooser(
        [this](std::vector<hid::HidHandlePtr> candidates) -> Awaitable<std::vector<hid::HidHandlePtr>> {
          ++chooserCalls;
          co_return candidates;
        });
  }

  // Lists the keyboards and opens the first; its id.
  std::string openFirst() {
    auto devices = run(sdk->getDevices());
    if (devices.empty()) throw std::runtime_error("no keyboard listed");
    if (!sdk->init(devices.front().id)) throw std::runtime_error("could not open the keyboard");
    return devices.front().id;
  }

  // Plugs one keyboard of `description`, makes the SDK (over `over` when given) and opens it.
  sim::VirtualKeyboard& connect(const std::string& description, hid::HidBackend* over = nullptr) {
    sim::VirtualKeyboard& kb = plug(description);
    makeSdk(100, over);
    openFirst();
    return kb;
  }

  // Runs the loop until the operation ends (or fails the test after `limit`).
  template <class T>
  T run(Awaitable<T> op, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(io, std::move(op), [&](std::exception_ptr e, T value) {
      done = true;
      if (e) error = e; else result = std::move(value);
    });
    drive(done, limit);
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }

  void run(Awaitable<void> op, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(io, std::move(op), [&](std::exception_ptr e) {
      done = true;
      error = e;
    });
    drive(done, limit);
    if (error) std::rethrow_exception(error);
  }

  // Runs the loop for a while (timers, replies, plug events).
  void runFor(std::chrono::milliseconds span) {
    io.restart();
    io.run_for(span);
    io.restart();
    io.poll();  // run_for may return with handlers still ready
  }

  // The failure text of an operation that must fail.
  template <class T>
  std::string failureOf(Awaitable<T> op) {
    try {
      run(std::move(op));
    } catch (const std::exception& e) {
      return e.what();
    }
    ADD_FAILURE() << "the operation succeeded";
    return {};
  }

  bool logged(std::string_view text) const {
    for (const auto& l : logs) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  asio::io_context io;
  sim::VirtualBackend backend{io.get_executor()};
  std::unique_ptr<sdk::DeviceSdk> sdk;
  std::vector<std::string> logs;
  int chooserCalls = 0;

 private:
  void drive(bool& done, std::chrono::milliseconds limit) {
    io.restart();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(20));
    if (!done) throw std::runtime_error("the operation did not finish in time");
  }
  LogSink previousSink_;
};

}  // namespace quorvex::testing
