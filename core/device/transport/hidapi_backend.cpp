#include "device/transport/hidapi_backend.h"

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "device/catalog_usage_pages.gen.h"
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::hid {
namespace {

constexpr std::size_t kReportSize = 64;
constexpr std::uint8_t kReportId = 0;
constexpr std::uint16_t kVendorUsage = 1;

// hidapi keeps one error text per handle and rewrites it in every read and write, so the calls on
// one handle must not overlap, and the reader can hold the handle only for a slice at a time.
// Idle, the slice is long; for a while after each write (the command queue writes again as soon
// as the reply is in, and right after opening, when the session starts its first commands) it is
// short, so that a write waits at most that long. The idle slice bounds how long the first write
// after a pause waits: 10 ms is not felt, and a hundred wake-ups a second cost next to nothing.
constexpr int kIdleReadSliceMs = 10;
constexpr int kBusyReadSliceMs = 1;
constexpr std::chrono::milliseconds kBusyWindow(1000);

// What hid_error answers when nothing failed.
constexpr std::string_view kNoErrorText = "Success";

using Clock = std::chrono::steady_clock;

// hidapi's process-wide error text, written by enumeration, opening and closing, has no guard of
// its own; these calls are serialized here.
std::mutex& libraryMutex() {
  static std::mutex mutex;
  return mutex;
}

void initLibrary() {
  static const bool ready = [] {
    // hidapi converts the UTF-8 names it reads from sysfs with mbstowcs(), which in the "C"
    // locale every program starts in fails on the first non-ASCII byte and yields an empty name.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (ctype && (std::string_view(ctype) == "C" || std::string_view(ctype) == "POSIX")) {
      std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    std::lock_guard lock(libraryMutex());
    return hid_init() == 0;
  }();
  if (!ready) throw HidIoError("Cannot initialise hidapi");
}

// The caller holds the lock that guards `device`'s error text (libraryMutex for nullptr).
std::string errorText(hid_device* device) {
  const wchar_t* text = hid_error(device);
  std::string utf8 = text ? wideToUtf8(text) : std::string();
  return utf8 == kNoErrorText ? std::string() : utf8;
}

void appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
  auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
  if (codePoint < 0x80) {
    byte(codePoint);
  } else if (codePoint < 0x800) {
    byte(0xC0 | (codePoint >> 6));
    byte(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    byte(0xE0 | (codePoint >> 12));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  } else {
    byte(0xF0 | (codePoint >> 18));
    byte(0x80 | ((codePoint >> 12) & 0x3F));
    byte(0x80 | ((codePoint >> 6) & 0x3F));
    byte(0x80 | (codePoint & 0x3F));
  }
}

bool isVendorCollection(const HidCollection& c) {
  return c.usage == kVendorUsage &&
         (c.usagePage == kVendorUsagePageWired || c.usagePage == kVendorUsagePageReceiver);
}

RawHidEntry toRawEntry(const hid_device_info& info) {
  return RawHidEntry{info.path ? info.path : "",
                     info.vendor_id,
                     info.product_id,
                     info.product_string ? info.product_string : L"",
                     info.serial_number ? info.serial_number : L"",
                     info.usage_page,
                     info.usage};
}

std::vector<RawHidEntry> listRawEntries() {
  initLibrary();
  std::lock_guard lock(libraryMutex());
  std::unique_ptr<hid_device_info, decltype(&hid_free_enumeration)> list(hid_enumerate(0, 0),
                                                                         &hid_free_enumeration);
  if (!list) {
    // hidapi answers both "nothing found" and "failed" with an empty list; only the text differs.
    std::string text = errorText(nullptr);
    if (text.empty() || text.starts_with("No HID devices")) return {};
    throw HidIoError("Cannot list HID devices: " + text);
  }
  std::vector<RawHidEntry> entries;
  for (const hid_device_info* entry = list.get(); entry; entry = entry->next) {
    entries.push_back(toRawEntry(*entry));
  }
  return entries;
}

class HidapiHandle : public RawHidHandle {
 public:
  explicit HidapiHandle(hid_device* device) : device_(device) {}
  ~HidapiHandle() override {
    std::lock_guard lock(libraryMutex());
    hid_close(device_);
  }
  HidapiHandle(const HidapiHandle&) = delete;
  HidapiHandle& operator=(const HidapiHandle&) = delete;

  int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
    return hid_read_timeout(device_, buffer.data(), buffer.size(), timeoutMs);
  }
  int write(std::span<const std::uint8_t> frame) override {
    return hid_write(device_, frame.data(), frame.size());
  }
  std::string lastError() override { return errorText(device_); }

 private:
  hid_device* device_;
};

// The callbacks and the flag that cuts them off, shared with the work already posted to the
// executor, so that closing also stops deliveries that are queued but have not run yet.
struct Delivery {
  std::atomic<bool> alive{true};
  InputHandler onInput;
  LostHandler onLost;
};

class ThreadedConnection : public HidConnection {
 public:
  ThreadedConnection(std::string path, std::unique_ptr<RawHidHandle> handle, Executor ex,
                     InputHandler onInput, LostHandler onLost)
      : path_(std::move(path)), ex_(std::move(ex)), delivery_(std::make_shared<Delivery>()),
        handle_(std::move(handle)), lastWriteAt_(Clock::now().time_since_epoch().count()) {
    delivery_->onInput = std::move(onInput);
    delivery_->onLost = std::move(onLost);
    reader_ = std::thread([this] { readLoop(); });
  }
  ~ThreadedConnection() override { close(); }
  ThreadedConnection(const ThreadedConnection&) = delete;
  ThreadedConnection& operator=(const ThreadedConnection&) = delete;

  void write(std::span<const std::uint8_t> report) override {
    if (report.size() > kReportSize) {
      throw HidIoError("Cannot write to " + path_ + ": a report of " +
                       std::to_string(report.size()) + " bytes exceeds " +
                       std::to_string(kReportSize));
    }
    std::array<std::uint8_t, kReportSize + 1> frame{};
    frame[0] = kReportId;
    std::copy(report.begin(), report.end(), frame.begin() + 1);
    lastWriteAt_.store(Clock::now().time_since_epoch().count());
    const std::string failure = writeFrame(frame);
    writerDone_.notify_all();
    if (!failure.empty()) throw HidIoError("Cannot write to " + path_ + ": " + failure);
  }

  void close() override {
    {
      std::lock_guard lock(ioMutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    delivery_->alive = false;
    writerDone_.notify_all();
    if (reader_.joinable()) reader_.join();
    std::unique_ptr<RawHidHandle> handle;
    {
      std::lock_guard lock(ioMutex_);
      handle = std::move(handle_);
    }
    // Destroying the handle closes the interface; with the reader joined, no read is in progress.
  }

 private:
  // The cause when the frame could not be written, "" when it was.
  std::string writeFrame(std::span<const std::uint8_t> frame) {
    ++writersWaiting_;
    std::lock_guard lock(ioMutex_);
    --writersWaiting_;
    if (!handle_) return "connection closed";
    if (!lostReason_.empty()) return lostReason_;
    const int written = handle_->write(frame);
    if (written == static_cast<int>(frame.size())) return {};
    if (written >= 0) return "only " + std::to_string(written) + " bytes were taken";
    const std::string cause = handle_->lastError();
    return cause.empty() ? "write failed" : cause;
  }

  void readLoop() {
    std::array<std::uint8_t, kReportSize> buffer{};
    for (;;) {
      int length = 0;
      std::string failure;
      {
        std::unique_lock lock(ioMutex_);
        // std::mutex is not fair: without this wait the reader could take the handle again and
        // again while a writer waits.
        writerDone_.wait(lock, [this] { return stopping_ || writersWaiting_.load() == 0; });
        if (stopping_) return;
        length = handle_->read(buffer, readSliceMs());
        if (length < 0) {
          // hidapi gives no text when poll() reports the node hung up, the usual sign of an unplug.
          failure = handle_->lastError();
          if (failure.empty()) failure = "device disconnected";
          lostReason_ = failure;
        }
      }
      if (length < 0) {
        postLost(failure);
        return;
      }
      if (length > 0) {
        postInput(std::span(buffer).first(std::min<std::size_t>(length, kReportSize)));
      }
    }
  }

  int readSliceMs() const {
    const Clock::duration sinceWrite =
        Clock::now().time_since_epoch() - Clock::duration(lastWriteAt_.load());
    return sinceWrite < kBusyWindow ? kBusyReadSliceMs : kIdleReadSliceMs;
  }

  void postInput(std::span<const std::uint8_t> report) {
    std::vector<std::uint8_t> bytes(report.begin(), report.end());
    asio::post(ex_, [delivery = delivery_, bytes = std::move(bytes)] {
      if (delivery->alive && delivery->onInput) delivery->onInput(bytes);
    });
  }

  void postLost(std::string reason) {
    asio::post(ex_, [delivery = delivery_, reason = std::move(reason)] {
      if (delivery->alive && delivery->onLost) delivery->onLost(reason);
    });
  }

  const std::string path_;
  const Executor ex_;
  const std::shared_ptr<Delivery> delivery_;
  std::mutex ioMutex_;  // serializes every call on handle_ and guards the three fields below
  std::unique_ptr<RawHidHandle> handle_;
  bool stopping_ = false;
  std::string lostReason_;  // set once a read failed; later writes fail with it
  std::condition_variable writerDone_;
  std::atomic<int> writersWaiting_{0};
  std::atomic<Clock::rep> lastWriteAt_;
  std::thread reader_;
};

}  // namespace

std::string wideToUtf8(std::wstring_view text) {
  static_assert(sizeof(wchar_t) == 4, "hidraw's wide strings hold one code point per wchar_t");
  std::string out;
  out.reserve(text.size());
  for (const wchar_t unit : text) {
    // wchar_t is signed here: go through its unsigned form so that no value turns negative.
    appendUtf8(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(unit)));
  }
  return out;
}

std::vector<HidDeviceInfo> groupByPath(const std::vector<RawHidEntry>& entries) {
  std::vector<HidDeviceInfo> devices;
  std::unordered_map<std::string, std::size_t> indexByPath;
  for (const RawHidEntry& entry : entries) {
    if (entry.path.empty()) continue;
    const auto [slot, isNew] = indexByPath.try_emplace(entry.path, devices.size());
    if (isNew) {
      devices.push_back(HidDeviceInfo{entry.path, entry.vendorId, entry.productId,
                                      wideToUtf8(entry.productName),
                                      wideToUtf8(entry.serialNumber), {}});
    }
    std::vector<HidCollection>& collections = devices[slot->second].collections;
    const HidCollection collection{entry.usagePage, entry.usage};
    if (std::find(collections.begin(), collections.end(), collection) == collections.end()) {
      collections.push_back(collection);
    }
  }
  for (HidDeviceInfo& device : devices) {
    auto& collections = device.collections;
    const auto vendor = std::find_if(collections.begin(), collections.end(), isVendorCollection);
    if (vendor != collections.end()) std::rotate(collections.begin(), vendor, vendor + 1);
  }
  return devices;
}

std::string describeOpenFailure(const std::string& path, int errorNumber,
                                const std::string& libraryText) {
  std::string text = "Cannot open " + path + ": ";
  if (errorNumber != 0) {
    text += std::generic_category().message(errorNumber);
  } else {
    text += libraryText.empty() ? "unknown error" : libraryText;
  }
  if (errorNumber == EACCES || errorNumber == EPERM) {
    text += " (install the udev rule 70-quorvex.rules to use the keyboard without root)";
  }
  return text;
}

std::vector<HotplugEvent> DeviceTracker::refresh(const std::vector<HidDeviceInfo>& current) {
  std::vector<HotplugEvent> events;
  for (auto it = known_.begin(); it != known_.end();) {
    const bool present = std::any_of(current.begin(), current.end(),
                                     [&](const HidDeviceInfo& d) { return d.path == it->first; });
    if (present) {
      ++it;
      continue;
    }
    events.push_back(HotplugEvent{HotplugKind::Left, std::move(it->second)});
    it = known_.erase(it);
  }
  for (const HidDeviceInfo& device : current) {
    const auto [slot, isNew] = known_.insert_or_assign(device.path, device);
    if (isNew) events.push_back(HotplugEvent{HotplugKind::Arrived, slot->second});
  }
  return events;
}

std::optional<HotplugEvent> DeviceTracker::remove(const std::string& path) {
  const auto it = known_.find(path);
  if (it == known_.end()) return std::nullopt;
  HotplugEvent event{HotplugKind::Left, std::move(it->second)};
  known_.erase(it);
  return event;
}

std::unique_ptr<HidConnection> makeHidConnection(std::string path,
                                                 std::unique_ptr<RawHidHandle> handle, Executor ex,
                                                 InputHandler onInput, LostHandler onLost) {
  return std::make_unique<ThreadedConnection>(std::move(path), std::move(handle), std::move(ex),
                                              std::move(onInput), std::move(onLost));
}

// A thread that waits for udev's hidraw events and posts them, translated into hot-plug events,
// to the executor. On hidraw, hidapi's path of an interface is its device node, so udev's node
// names the interface directly.
class HotplugWatcher {
 public:
  // Nullptr, after logging why, when udev cannot deliver events on this system.
  static std::unique_ptr<HotplugWatcher> start(Executor ex, HotplugHandler handler);
  ~HotplugWatcher() {
    stop();
    ::close(wakeFd_);
  }
  HotplugWatcher(const HotplugWatcher&) = delete;
  HotplugWatcher& operator=(const HotplugWatcher&) = delete;

  void setHandler(HotplugHandler handler) {
    std::lock_guard lock(subscriber_->mutex);
    subscriber_->handler = std::move(handler);
  }

  // Ends delivery at once (also of events already posted) and joins the thread. Idempotent.
  void stop() {
    {
      std::lock_guard lock(subscriber_->mutex);
      subscriber_->active = false;
    }
    if (!thread_.joinable()) return;
    const std::uint64_t wake = 1;
    if (::write(wakeFd_, &wake, sizeof wake) < 0) {
      logLine("hidapi: cannot wake the hot-plug thread: " + std::generic_category().message(errno));
    }
    thread_.join();
  }

 private:
  using UdevPtr = std::unique_ptr<udev, decltype(&udev_unref)>;
  using MonitorPtr = std::unique_ptr<udev_monitor, decltype(&udev_monitor_unref)>;
  struct Subscriber {
    std::mutex mutex;
    HotplugHandler handler;
    bool active = true;
  };

  HotplugWatcher(Executor ex, UdevPtr context, MonitorPtr monitor, int wakeFd)
      : ex_(std::move(ex)), context_(std::move(context)), monitor_(std::move(monitor)),
        wakeFd_(wakeFd), subscriber_(std::make_shared<Subscriber>()) {}

  void run();
  void onDevice(udev_device* device);
  void publish(std::vector<HotplugEvent> events);

  const Executor ex_;
  UdevPtr context_;
  MonitorPtr monitor_;
  const int wakeFd_;  // an eventfd written by stop()
  DeviceTracker tracker_;
  const std::shared_ptr<Subscriber> subscriber_;
  std::thread thread_;
};

std::unique_ptr<HotplugWatcher> HotplugWatcher::start(Executor ex, HotplugHandler handler) {
  UdevPtr context(udev_new(), &udev_unref);
  // The "udev" source sends an event after udev has applied its rules, so the node's permissions
  // are final by the time the new interface is enumerated and opened.
  MonitorPtr monitor(context ? udev_monitor_new_from_netlink(context.get(), "udev") : nullptr,
                     &udev_monitor_unref);
  const bool listening =
      monitor &&
      udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) >= 0 &&
      udev_monitor_enable_receiving(monitor.get()) >= 0;
  const int wakeFd = listening ? eventfd(0, EFD_CLOEXEC) : -1;
  if (wakeFd < 0) {
    logLine("hidapi: no udev monitor; keyboards plugged in or out will not be noticed");
    return nullptr;
  }
  std::unique_ptr<HotplugWatcher> watcher(
      new HotplugWatcher(std::move(ex), std::move(context), std::move(monitor), wakeFd));
  watcher->setHandler(std::move(handler));
  try {
    watcher->tracker_.refresh(groupByPath(listRawEntries()));
  } catch (const HidIoError& e) {
    logLine(std::string("hidapi: hot-plug starts without a device list: ") + e.what());
  }
  watcher->thread_ = std::thread([w = watcher.get()] { w->run(); });
  return watcher;
}

void HotplugWatcher::run() {
  std::array<pollfd, 2> fds{
      {{udev_monitor_get_fd(monitor_.get()), POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      logLine("hidapi: hot-plug watching stopped: " + std::generic_category().message(errno));
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      logLine("hidapi: hot-plug watching stopped: the udev monitor failed");
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) continue;
    std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
        udev_monitor_receive_device(monitor_.get()), &udev_device_unref);
    if (device) onDevice(device.get());
  }
}

void HotplugWatcher::onDevice(udev_device* device) {
  const char* action = udev_device_get_action(device);
  const char* node = udev_device_get_devnode(device);
  if (!action || !node) return;
  const std::string_view kind(action);
  if (kind == "remove") {
    std::vector<HotplugEvent> events;
    if (auto left = tracker_.remove(node)) events.push_back(std::move(*left));
    publish(std::move(events));
  } else if (kind == "add") {
    try {
      publish(tracker_.refresh(groupByPath(listRawEntries())));
    } catch (const HidIoError& e) {
      logLine(std::string("hidapi: cannot list devices after a plug event: ") + e.what());
    }
  }
}

void HotplugWatcher::publish(std::vector<HotplugEvent> events) {
  for (HotplugEvent& event : events) {
    asio::post(ex_, [subscriber = subscriber_, event = std::move(event)] {
      HotplugHandler handler;
      {
        std::lock_guard lock(subscriber->mutex);
        if (!subscriber->active) return;
        handler = subscriber->handler;
      }
      if (handler) handler(event);
    });
  }
}

HidapiBackend::HidapiBackend(Executor ex) : ex_(std::move(ex)) { initLibrary(); }

HidapiBackend::~HidapiBackend() { shutdown(); }

std::vector<HidDeviceInfo> HidapiBackend::enumerate() { return groupByPath(listRawEntries()); }

std::unique_ptr<HidConnection> HidapiBackend::open(const HidDeviceInfo& info, InputHandler onInput,
                                                   LostHandler onLost) {
  hid_device* device = nullptr;
  int errorNumber = 0;
  std::string libraryText;
  {
    std::lock_guard lock(libraryMutex());
    errno = 0;
    device = hid_open_path(info.path.c_str());
    // hidapi leaves the errno of its failed open() in place; it tells a permission problem apart.
    errorNumber = errno;
    if (!device) libraryText = errorText(nullptr);
  }
  if (!device) throw HidIoError(describeOpenFailure(info.path, errorNumber, libraryText));
  return makeHidConnection(info.path, std::make_unique<HidapiHandle>(device), ex_,
                           std::move(onInput), std::move(onLost));
}

void HidapiBackend::watchHotplug(HotplugHandler handler) {
  std::lock_guard lock(mutex_);
  if (shutDown_ || hotplugUnavailable_) return;
  if (watcher_) {
    watcher_->setHandler(std::move(handler));
    return;
  }
  watcher_ = HotplugWatcher::start(ex_, std::move(handler));
  hotplugUnavailable_ = !watcher_;
}

void HidapiBackend::shutdown() {
  std::unique_ptr<HotplugWatcher> watcher;
  {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    watcher = std::move(watcher_);
  }
  watcher.reset();
}

}  // namespace quorvex::hid
