#pragma once
// Firmware update group (8): boot-loader switches, image chunks, validation and the whole update.
#include "device/sdk/device_base.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

class SystemController {
 public:
  explicit SystemController(DeviceBase& base) : base_(base) {}
  // Adds this command group's facade operations.
  void registerOperations(OperationRegistry& registry);

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
