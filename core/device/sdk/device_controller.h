#pragma once
// Identification: protocol version, device information, features (one exchange each).
#include "device/protocol/device_protocol.h"
#include "device/sdk/device_base.h"

namespace quorvex::sdk {

class DeviceController {
 public:
  explicit DeviceController(DeviceBase& base) : base_(base) {}
  Awaitable<proto::ProtocolVersion> getDeviceProtocol();
  Awaitable<proto::DeviceInfo> getDevicesInfo();
  Awaitable<proto::DeviceFeature> getDeviceFeature();

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
