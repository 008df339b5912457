#pragma once
// The facade's own operations by name (the device list, choosing, opening and closing a keyboard)
// and the Device group's reads, with the JSON forms of the identification records.
#include <nlohmann/json.hpp>

#include "device/protocol/capabilities.h"
#include "device/protocol/device_protocol.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/device_json.h"

namespace quorvex::sdk {

class DeviceSdk;

void registerDeviceOperations(OperationRegistry& registry, DeviceSdk& sdk);

}  // namespace quorvex::sdk
