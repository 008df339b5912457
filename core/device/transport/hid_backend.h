#pragma once
// The seam between the HID service and the world: real keyboards through hidapi, or virtual
// keyboards from sim/. A backend is bound to the core's executor at construction and promises
// that every callback it makes (input reports, connection loss, hot-plug) runs on that executor,
// never on a backend thread, so the core needs no locks.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quorvex::hid {

struct HidCollection {
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
  bool operator==(const HidCollection&) const = default;
};

// One HID interface as the backend sees it. `path` names it uniquely within its backend while it
// stays plugged in; a re-plugged keyboard may get another path.
struct HidDeviceInfo {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string productName;
  std::string serialNumber;
  std::vector<HidCollection> collections;  // top-level collections, vendor collection first
};

// Called with each input report's bytes (report id stripped; normally 64 bytes).
using InputHandler = std::function<void(std::span<const std::uint8_t> report)>;
// Called once when an open connection breaks (unplugged, I/O error), with the reason.
using LostHandler = std::function<void(const std::string& reason)>;

// An opened interface. Destroying it closes it.
class HidConnection {
 public:
  virtual ~HidConnection() = default;
  // Writes one output report with report id 0; `report` holds the 64 payload bytes. Returns when
  // the platform has taken the report. Throws HidIoError with the cause on failure (including
  // after close or loss).
  virtual void write(std::span<const std::uint8_t> report) = 0;
  // Stops input delivery and releases the interface. Idempotent; no callback runs afterwards.
  virtual void close() = 0;
};

enum class HotplugKind { Arrived, Left };

struct HotplugEvent {
  HotplugKind kind;
  HidDeviceInfo info;  // for Left: as last enumerated (path always set)
};
using HotplugHandler = std::function<void(const HotplugEvent&)>;

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // Every interface currently present, one entry per path. Throws HidIoError on failure.
  virtual std::vector<HidDeviceInfo> enumerate() = 0;
  // Opens an interface from enumerate(). Throws HidIoError when it cannot be opened.
  virtual std::unique_ptr<HidConnection> open(const HidDeviceInfo& info, InputHandler onInput,
                                              LostHandler onLost) = 0;
  // Sets the receiver of plug and unplug events (replacing an earlier one). A backend without
  // hot-plug support never calls it.
  virtual void watchHotplug(HotplugHandler handler) = 0;
  // Stops background threads and hot-plug delivery; connections already open stay usable until
  // closed. Called before the executor stops. Idempotent.
  virtual void shutdown() {}
};

}  // namespace quorvex::hid
