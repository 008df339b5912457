/*
 * Records traffic around another backend by decorating it. Opening a connection wraps both
 * directions: output reports pass through TracingConnection and input reports through a wrapped
 * handler, and both write to one shared TraceWriter before passing the report on. The loss handler
 * goes straight to the inner backend.
 */
#include "device/transport/tracing_backend.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace quorvex::hid {

TraceWriter::TraceWriter(const std::string& path) : out_(path, std::ios::out | std::ios::trunc) {
  if (!out_) throw std::runtime_error("Cannot write the trace file " + path);
}

// Normalises the report to 64 bytes: a shorter one is padded with 00 and bytes beyond the 64th are
// left out.
std::string TraceWriter::formatLine(const char* direction, std::span<const std::uint8_t> report, std::int64_t timeMs) {
  std::string line = direction;
  // Room for a space, two hex digits and the terminating NUL.
  char hex[4];
  for (std::size_t i = 0; i < 64; ++i) {
    std::snprintf(hex, sizeof hex, " %02x", i < report.size() ? report[i] : 0);
    line += hex;
  }
  line += ' ';
  line += std::to_string(timeMs);
  return line;
}

void TraceWriter::write(const char* direction, std::span<const std::uint8_t> report) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  out_ << formatLine(direction, report, ms) << '\n';
  // Flushing per line keeps the trace complete up to the last report if the process dies.
  out_.flush();
}

namespace {
class TracingConnection : public HidConnection {
 public:
  TracingConnection(std::unique_ptr<HidConnection> inner, std::shared_ptr<TraceWriter> trace)
      : inner_(std::move(inner)), trace_(std::move(trace)) {}
  void write(std::span<const std::uint8_t> report) override {
    // Traced before sending, so a report whose write throws still appears.
    trace_->write("out", report);
    inner_->write(report);
  }
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<HidConnection> inner_;
  std::shared_ptr<TraceWriter> trace_;
};
}  // namespace

std::unique_ptr<HidConnection> TracingBackend::open(const HidDeviceInfo& info, InputHandler onInput,
                                                    LostHandler onLost) {
  // The handler holds its own reference, so the writer outlives this backend if input still
  // arrives.
  auto trace = trace_;
  auto traced = [trace, onInput = std::move(onInput)](std::span<const std::uint8_t> report) {
    trace->write("in", report);
    if (onInput) onInput(report);
  };
  return std::make_unique<TracingConnection>(inner_.open(info, std::move(traced), std::move(onLost)), trace_);
}

}  // namespace quorvex::hid
