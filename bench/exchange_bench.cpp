// Exchanges per second through the whole device stack (facade, queue, transport) next to a raw
// write/read loop on the same virtual keyboard, at 0 ms and 2 ms simulated latency. Prints the
// per-exchange overhead of the stack and its rate as a share of the raw rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "device/protocol/device_protocol.h"
#include "device/sdk/device_sdk.h"
#include "sim/virtual_backend.h"
#include "sim/virtual_keyboard_config.h"
#include "util/log.h"

namespace {

using namespace quorvex;

// One virtual keyboard on its own event loop, with logging silenced to keep it out of the timings.
// `io` is declared before `backend`, which takes its executor.
struct Bench {
  explicit Bench(int latencyMs) {
    setLogSink({});
    auto description = sim::parseVirtualKeyboard("magnetic-wired:latency=" + std::to_string(latencyMs));
    backend.plug(description);
    io.poll();
    io.restart();
  }
  asio::io_context io;
  sim::VirtualBackend backend{io.get_executor()};
};

// Runs handlers one by one until one of them sets `done`. Everything happens on the calling
// thread, so a plain bool read through a reference is enough.
void runUntil(asio::io_context& io, const bool& done) {
  while (!done) io.run_one();
  // The last handler may have left the loop without work and therefore stopped; this readies it
  // for the next exchange.
  io.restart();
}

// The baseline: one write, then a wait for its reply, with no SDK in between. The benchmark
// argument is the latency in ms.
void rawExchange(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  auto info = b.backend.enumerate().front();
  bool replied = false;
  auto connection = b.backend.open(info, [&](std::span<const std::uint8_t>) { replied = true; }, [](const std::string&) {});
  const auto request = proto::deviceProtocol::getDeviceProtocol();
  for (auto _ : state) {
    // Cleared before the write; a leftover true would end the wait before this reply arrived.
    replied = false;
    connection->write(request.bytes);
    runUntil(b.io, replied);
  }
  connection->close();
  state.SetItemsProcessed(state.iterations());
}

// The same keyboard reached through the SDK. Permission, listing and opening come before the timed
// loop, so only the version requests count.
void stackExchange(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  sdk::DeviceSdk sdk(b.io.get_executor(), b.backend);
  sdk.deviceBase().hidService().setChooser(
      [](std::vector<hid::HidHandlePtr> c) -> Awaitable<std::vector<hid::HidHandlePtr>> { co_return c; });
  bool done = false;
  std::vector<hid::DeviceRecord> devices;
  asio::co_spawn(b.io, [&]() -> Awaitable<void> { devices = co_await sdk.getDevices(); }, [&](std::exception_ptr) { done = true; });
  runUntil(b.io, done);
  sdk.init(devices.front().id);
  for (auto _ : state) {
    done = false;
    asio::co_spawn(b.io, sdk.getProtocolVersion(), [&](std::exception_ptr e, proto::ProtocolVersion) {
      // A failed exchange ends the program, since its time would otherwise enter the average as a
      // normal one.
      if (e) std::abort();
      done = true;
    });
    runUntil(b.io, done);
  }
  state.SetItemsProcessed(state.iterations());
}

// The arguments become part of the run names, such as "rawExchange/2", which main looks up. The
// unit matters too: main divides 1e6 by these times.
BENCHMARK(rawExchange)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(stackExchange)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// Keeps each run's real time per exchange, in microseconds, by name.
class Collector : public benchmark::ConsoleReporter {
 public:
  // Prints as usual, then records. A later run with the same name overwrites the earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      // Every benchmark here reports in microseconds.
      if (r.iterations > 0) perExchangeUs[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> perExchangeUs;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  for (int latency : {0, 2}) {
    // With --benchmark_repetitions the medians stand for the runs.
    auto figure = [&](const std::string& name) {
      auto it = collector.perExchangeUs.find(name + "_median");
      return it != collector.perExchangeUs.end() ? it : collector.perExchangeUs.find(name);
    };
    const auto raw = figure("rawExchange/" + std::to_string(latency));
    const auto stack = figure("stackExchange/" + std::to_string(latency));
    // A command-line filter can leave out either half of a pair; without both there is nothing to
    // compare.
    if (raw == collector.perExchangeUs.end() || stack == collector.perExchangeUs.end()) continue;
    // For example, raw 100 us and stack 125 us print 10000 and 8000 exchanges/s, an overhead of
    // 25.00 us and a rate of 80.00 %.
    std::printf("latency %d ms: raw %.0f exchanges/s, stack %.0f exchanges/s, overhead %.2f us per exchange, "
                "stack rate %.2f %% of raw\n",
                latency, 1e6 / raw->second, 1e6 / stack->second, stack->second - raw->second,
                100.0 * raw->second / stack->second);
  }
  benchmark::Shutdown();
  return 0;
}
