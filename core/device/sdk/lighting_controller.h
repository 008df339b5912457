#pragma once
// Lighting group (5): base blocks, palette, colour correction and per-LED tables.
#include "device/sdk/device_base.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

class LightingController {
 public:
  explicit LightingController(DeviceBase& base) : base_(base) {}
  // Adds this command group's facade operations.
  void registerOperations(OperationRegistry& registry);

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
