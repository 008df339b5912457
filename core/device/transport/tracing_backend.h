#pragma once
// Wraps a backend and writes every report written and received to a trace file, one per line:
// "out" or "in", the 64 bytes as lower-case hex pairs separated by spaces, then a timestamp in
// milliseconds since the epoch.
#include <fstream>
#include <memory>
#include <string>

#include "device/transport/hid_backend.h"

namespace quorvex::hid {

class TraceWriter {
 public:
  // Throws std::runtime_error when the file cannot be created.
  explicit TraceWriter(const std::string& path);
  void write(const char* direction, std::span<const std::uint8_t> report);
  static std::string formatLine(const char* direction, std::span<const std::uint8_t> report, std::int64_t timeMs);

 private:
  std::ofstream out_;
};

class TracingBackend : public HidBackend {
 public:
  TracingBackend(HidBackend& inner, std::shared_ptr<TraceWriter> trace) : inner_(inner), trace_(std::move(trace)) {}

  std::vector<HidDeviceInfo> enumerate() override { return inner_.enumerate(); }
  std::unique_ptr<HidConnection> open(const HidDeviceInfo& info, InputHandler onInput, LostHandler onLost) override;
  void watchHotplug(HotplugHandler handler) override { inner_.watchHotplug(std::move(handler)); }
  void shutdown() override { inner_.shutdown(); }

 private:
  HidBackend& inner_;
  std::shared_ptr<TraceWriter> trace_;
};

}  // namespace quorvex::hid
