#include "device/transport/hid_handle.h"

#include "util/errors.h"

namespace quorvex::hid {

void HidHandle::open() {
  if (connection_) return;
  if (!present_) throw HidIoError("Device is no longer connected");
  // The connection outlives no handle: close() runs in the destructor, and a closed connection
  // makes no further callbacks, so capturing `this` is safe.
  connection_ = backend_.open(
      info_,
      [this](std::span<const std::uint8_t> report) {
        if (onInput_) onInput_(report);
      },
      [this](const std::string& reason) {
        if (onLost_) onLost_(reason);
      });
}

void HidHandle::close() {
  if (!connection_) return;
  auto connection = std::move(connection_);
  connection->close();
}

void HidHandle::write(proto::ByteView report) {
  if (!connection_) throw HidIoError("Device is not open");
  connection_->write(report);
}

void HidHandle::setInputSink(std::function<void(proto::ByteView)> onInput,
                             std::function<void(const std::string&)> onLost) {
  onInput_ = std::move(onInput);
  onLost_ = std::move(onLost);
}

}  // namespace quorvex::hid
