#pragma once
// Voice group (14): parameters, sound files, key mappings, playback and streaming.
#include "device/sdk/device_base.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

class VoiceController {
 public:
  explicit VoiceController(DeviceBase& base) : base_(base) {}
  // Adds this command group's facade operations.
  void registerOperations(OperationRegistry& registry);

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
