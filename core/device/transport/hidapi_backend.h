#pragma once
// The backend for real keyboards: hidapi over hidraw for enumeration and I/O, libudev for plug and
// unplug events. Besides the backend itself this header exposes the pieces that hold its logic
// without touching hardware (grouping of enumeration entries, the hot-plug bookkeeping, the
// connection over an abstract handle), so that they can be tested with fakes.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/transport/hid_backend.h"
#include "util/asio.h"

namespace quorvex::hid {

// One entry of hidapi's enumeration. On hidraw hidapi lists one entry per top-level collection,
// all carrying the same path, so an interface appears as several entries.
struct RawHidEntry {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::wstring productName;
  std::wstring serialNumber;
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 0;
};

// One HidDeviceInfo per distinct path, in order of first appearance, holding every distinct
// (usage page, usage) pair of that path in enumeration order, except that the vendor collection
// (usage 1 on usage page 0xFFB0 or 0xFF80), when present, comes first. Entries without a path are
// skipped. Names are converted to UTF-8.
std::vector<HidDeviceInfo> groupByPath(const std::vector<RawHidEntry>& entries);

// UTF-8 form of one of hidapi's wide strings (one code point per wchar_t on Linux). Values that
// are not a valid code point become U+FFFD.
std::string wideToUtf8(std::wstring_view text);

// The text shown when opening `path` failed with `errorNumber` (0 when unknown; `libraryText` is
// then used). A permission failure names the udev rule that grants access.
std::string describeOpenFailure(const std::string& path, int errorNumber,
                                const std::string& libraryText);

// The interfaces last seen, per path, turned into hot-plug events as enumerations and removals
// come in. Not thread-safe; the hot-plug thread owns it.
class DeviceTracker {
 public:
  // Takes `current` as everything present now: Left with the last known info for each path that
  // is gone, then Arrived for each new path in `current`'s order. Known paths take their new info.
  std::vector<HotplugEvent> refresh(const std::vector<HidDeviceInfo>& current);
  // Left with the last known info when `path` is known; nothing for a path never seen.
  std::optional<HotplugEvent> remove(const std::string& path);

 private:
  std::map<std::string, HidDeviceInfo> known_;
};

// What a connection needs from an opened interface. Calls are never made concurrently on one
// handle; destroying it closes the interface.
class RawHidHandle {
 public:
  virtual ~RawHidHandle() = default;
  // Waits up to `timeoutMs` for one input report and copies it into `buffer`. Returns its length,
  // 0 when none came in time, or -1 when the interface failed (for example, was unplugged).
  virtual int read(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
  // Writes one output report; `frame` starts with the report id. Returns the bytes written or -1.
  virtual int write(std::span<const std::uint8_t> frame) = 0;
  // The cause of the last failed read or write, as the platform words it ("" when it gave none).
  virtual std::string lastError() = 0;
};

// A connection over `handle` as HidapiBackend::open returns it: a reader thread delivers input
// reports and the loss through `ex`; `path` names the interface in error texts.
std::unique_ptr<HidConnection> makeHidConnection(std::string path,
                                                 std::unique_ptr<RawHidHandle> handle, Executor ex,
                                                 InputHandler onInput, LostHandler onLost);

class HotplugWatcher;

// Real keyboards. Safe to call from any thread; callbacks run on the executor given here.
// Hot-plug needs a running udev; without one, watchHotplug logs that and never reports.
class HidapiBackend : public HidBackend {
 public:
  explicit HidapiBackend(Executor ex);
  ~HidapiBackend() override;
  HidapiBackend(const HidapiBackend&) = delete;
  HidapiBackend& operator=(const HidapiBackend&) = delete;

  std::vector<HidDeviceInfo> enumerate() override;
  std::unique_ptr<HidConnection> open(const HidDeviceInfo& info, InputHandler onInput,
                                      LostHandler onLost) override;
  void watchHotplug(HotplugHandler handler) override;
  void shutdown() override;

 private:
  Executor ex_;
  std::mutex mutex_;  // guards the three fields below
  std::unique_ptr<HotplugWatcher> watcher_;
  bool hotplugUnavailable_ = false;
  bool shutDown_ = false;
};

}  // namespace quorvex::hid
