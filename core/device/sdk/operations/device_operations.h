#pragma once
// The facade's own operations by name (the device list, choosing, opening and closing a keyboard)
// and the Device group's reads, with the JSON forms of the identification records.
#include <nlohmann/json.hpp>

#include "device/protocol/capabilities.h"
#include "device/protocol/device_protocol.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::proto {

nlohmann::json toJson(const ProtocolVersion& v);
// The record's fields plus isthreeDevice and isTouchDevice.
nlohmann::json toJson(const DeviceInfo& info);
nlohmann::json toJson(const DeviceFeature& f);
// {bootLoader, isthreeDevice, isTouchDevice, customCommandNotice, gates: {key: open}}
nlohmann::json toJson(const Capabilities& c);

}  // namespace quorvex::proto

namespace quorvex::sdk {

class DeviceSdk;

void registerDeviceOperations(OperationRegistry& registry, DeviceSdk& sdk);

}  // namespace quorvex::sdk
