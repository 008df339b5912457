#pragma once
#include "device/sdk/device_base.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

class HandleController {
 public:
  explicit HandleController(DeviceBase& base) : base_(base) {}
  // Adds this command group's facade operations.
  void registerOperations(OperationRegistry& registry);

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
