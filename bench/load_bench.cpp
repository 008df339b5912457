// The data load of a 6 x 21 keyboard (`magnetic-wired`) at 0 ms and 2 ms per exchange, the way
// the interface reads the keyboard when it is taken into use: before, with one request per key
// and layer and the per-key reads awaited one by one; after, with the key model read in one call
// (row reads, every read queued at once) and the factory keycodes and macros left for the pages
// that need them. Prints exchanges, wall time and wall time / (exchanges x latency).
//
// The calls go through the facade's operations by name in process, so the figures hold the link
// and the core's own cost; the interface's bridge adds one round trip per call on top, which is
// what the single call of the new load saves beyond these figures.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "sim/virtual_backend.h"
#include "sim/virtual_keyboard_config.h"
#include "util/log.h"
#include "util/pending.h"

namespace {

using namespace quorvex;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Bench {
  explicit Bench(int latencyMs) {
    setLogSink({});
    keyboard = &backend.plug(sim::parseVirtualKeyboard("magnetic-wired:latency=" + std::to_string(latencyMs)));
    io.poll();
    io.restart();
    sdk = std::make_unique<sdk::DeviceSdk>(io.get_executor(), backend);
    sdk->deviceBase().hidService().setChooser(
        [](std::vector<hid::HidHandlePtr> c) -> Awaitable<std::vector<hid::HidHandlePtr>> { co_return c; });
    run([this]() -> Awaitable<void> {
      const auto devices = co_await sdk->getDevices();
      sdk->init(devices.front().id);
    });
    keyboard->clearReceived();
  }

  void run(std::function<Awaitable<void>()> body) {
    bool done = false;
    std::exception_ptr error;
    asio::co_spawn(io, body(), [&](std::exception_ptr e) {
      error = e;
      done = true;
    });
    while (!done) io.run_one();
    io.restart();
    if (error) std::rethrow_exception(error);
  }

  // A coroutine of its own, so that the name and arguments live as long as the call.
  // g++ 12 mishandles array temporaries (string literals) inside a co_await expression: callers
  // pass names as pointers and build arguments into named locals first.
  Awaitable<json> call(const char* name, json args = json::array()) {
    const std::string op = name;
    co_return co_await sdk->call(op, args);
  }

  asio::io_context io;
  sim::VirtualBackend backend{io.get_executor()};
  sim::VirtualKeyboard* keyboard = nullptr;
  std::unique_ptr<sdk::DeviceSdk> sdk;
};

// Many calls at once; waits for all (failures ignored, as the page's reads of one step).
Awaitable<void> together(Bench& b, std::vector<std::pair<std::string, json>> calls) {
  int left = static_cast<int>(calls.size());
  Pending<bool> all;
  if (left == 0) co_return;
  for (auto& [name, args] : calls) {
    asio::co_spawn(b.io, b.call(name.c_str(), args), [&left, all](std::exception_ptr, json) mutable {
      if (--left == 0) all.resolve(true);
    });
  }
  co_await all.wait();
}

// The identity, settings and lighting reads both loads share, before the keys.
Awaitable<void> headReads(Bench& b) {
  static constexpr const char* kNames[] = {"getProtocolVersion", "getDevicesInfo", "getDeviceFeature", "getSystemType",
                                           "getRtPrecision"};
  for (const char* name : kNames) co_await b.call(name);
}

struct Step {
  const char* name;
  json args;
};

std::vector<Step> lightingAndProfileReads() {
  const auto area = [](const char* config) { return json::array({json{{"area", "Keyboard"}, {"config", config}}}); };
  std::vector<Step> steps = {{"getMacroSpaceInfo", json::array()},
                             {"getLightingArea", json::array()},
                             {"getDoubleLighting", json::array()},
                             {"getSpecialLighting", json::array()},
                             {"getLightingBase", json::array({json{{"area", "Keyboard"}, {"config", "Base"}}, "SingleLighting"})},
                             {"getLightingPalette", area("Palette")},
                             {"getLightingColorCorrection", area("ColorCorrection")},
                             {"getDisplayerInfo", json::array()},
                             {"getLightingSleepTime", json::array()},
                             {"getConfigList", json::array()},
                             {"getConfig", json::array()}};
  for (int i = 0; i < 4; ++i) steps.push_back({"getConfigName", json::array({i})});
  steps.push_back({"getLightingCustom", json::array()});
  return steps;
}

Awaitable<void> sequence(Bench& b, std::vector<Step> steps) {
  for (const Step& step : steps) co_await b.call(step.name, step.args);
}

json at(int row, int col) { return json::array({json{{"row", row}, {"col", col}}}); }

// The load as the interface made it: single-key keycode reads, advanced keys and factory rows
// one at a time, macros at once.
Awaitable<void> loadBefore(Bench& b) {
  co_await headReads(b);
  std::vector<Step> styles;
  for (int row = 0; row < 6; ++row) styles.push_back({"getKeyLayoutStyle", json::array({json{{"row", row}}})});
  co_await sequence(b, styles);
  std::vector<std::vector<int>> codes;
  for (int row = 0; row < 6; ++row) {
    const json args = json::array({json{{"layer", 0}, {"row", row}}});
    const json reply = co_await b.call("getKeyLayout", args);
    codes.push_back(reply.at("keyboardLayout").get<std::vector<int>>());
  }
  std::vector<std::pair<std::string, json>> keyCodes;
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 21; ++col) {
      for (int layer = 0; layer < 4; ++layer) {
        keyCodes.emplace_back("getKeyCode", json::array({json{{"layer", layer}, {"row", row}, {"col", col}}}));
      }
    }
  }
  std::vector<std::pair<std::string, json>> performance;
  std::vector<Step> bindings;
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 21; ++col) {
      if (codes[row][col] == 0) continue;
      performance.emplace_back("getPerformance", at(row, col));
      bindings.push_back({"getHigherKey", at(row, col)});
    }
  }
  co_await together(b, keyCodes);
  co_await together(b, performance);
  co_await sequence(b, bindings);
  const json space = co_await b.call("getMacroSpaceInfo");
  const json macroArgs = json::array({space.value("macroCount", 32)});
  co_await b.call("getMacroAllData", macroArgs);
  co_await sequence(b, lightingAndProfileReads());
  std::vector<Step> defaults;
  for (int system = 0; system < 2; ++system) {
    for (int fn = 0; fn < 4; ++fn) {
      for (int row = 0; row < 6; ++row) {
        defaults.push_back({"getDefaultKeyLayout", json::array({json{{"system", system}, {"fn", fn}, {"row", row}}})});
      }
    }
  }
  co_await sequence(b, defaults);
}

// The load now: one call reads the key model; factory keycodes and macros wait for their pages.
Awaitable<void> loadAfter(Bench& b) {
  co_await headReads(b);
  const json args = json::array({json{{"layer", 0}}});
  co_await b.call("readKeyModel", args);
  co_await sequence(b, lightingAndProfileReads());
}

void measure(const char* name, int latencyMs, Awaitable<void> (*load)(Bench&)) {
  Bench b(latencyMs);
  const auto start = Clock::now();
  b.run([&]() { return load(b); });
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const auto exchanges = b.keyboard->received().size();
  if (latencyMs > 0) {
    std::printf("%-7s %2d ms/exchange  %4zu exchanges  %8.1f ms  %.3f of exchanges x latency\n", name, latencyMs,
                exchanges, ms, ms / (static_cast<double>(exchanges) * latencyMs));
  } else {
    std::printf("%-7s %2d ms/exchange  %4zu exchanges  %8.1f ms  (%.1f us per exchange)\n", name, latencyMs, exchanges, ms,
                ms * 1000 / static_cast<double>(exchanges));
  }
}

}  // namespace

int main() {
  for (int latency : {0, 2}) {
    measure("before", latency, loadBefore);
    measure("after", latency, loadAfter);
  }
  return 0;
}
