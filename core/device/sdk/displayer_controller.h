#pragma once
// Screen group (12): screen information, animation transfer and the boot slot.
#include "device/sdk/device_base.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

class DisplayerController {
 public:
  explicit DisplayerController(DeviceBase& base) : base_(base) {}
  // Adds this command group's facade operations.
  void registerOperations(OperationRegistry& registry);

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
