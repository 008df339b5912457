#pragma once
// What the platform hands out for one HID interface while it is plugged in: its description, the
// id the program attaches to it, and its open connection. A keyboard plugged in again is a new
// handle; an old handle then stays closed for good.
#include <functional>
#include <memory>
#include <string>

#include "device/frame/report.h"
#include "device/transport/hid_backend.h"

namespace quorvex::hid {

class HidHandle {
 public:
  HidHandle(HidBackend& backend, HidDeviceInfo info) : backend_(backend), info_(std::move(info)) {}
  ~HidHandle() { close(); }
  HidHandle(const HidHandle&) = delete;
  HidHandle& operator=(const HidHandle&) = delete;

  const HidDeviceInfo& info() const { return info_; }
  // The id attached by the HID service; empty until the handle is first tagged.
  const std::string& id() const { return id_; }
  void setId(std::string id) { id_ = std::move(id); }

  bool opened() const { return connection_ != nullptr; }
  // False once the platform reported the interface gone.
  bool present() const { return present_; }
  void markGone() { present_ = false; }

  // Opens the interface. Throws HidIoError. Input reports go to the current input sink.
  void open();
  // Closes it; idempotent.
  void close();
  // Writes one report. Throws HidIoError when not open or when the write fails.
  void write(proto::ByteView report);

  // Where input reports and connection loss go; one receiver at a time (the current HidDevice).
  void setInputSink(std::function<void(proto::ByteView)> onInput,
                    std::function<void(const std::string&)> onLost);

 private:
  HidBackend& backend_;
  HidDeviceInfo info_;
  std::string id_;
  bool present_ = true;
  std::unique_ptr<HidConnection> connection_;
  std::function<void(proto::ByteView)> onInput_;
  std::function<void(const std::string&)> onLost_;
};

using HidHandlePtr = std::shared_ptr<HidHandle>;

}  // namespace quorvex::hid
