#pragma once
// The haptics group by name (see touch_controller.h for the operations), and the JSON forms of its
// records.
#include <array>

#include <nlohmann/json.hpp>

#include "device/protocol/touch_protocol.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/touch_controller.h"

namespace quorvex::proto {

nlohmann::json toJson(const HapticParams& v);
nlohmann::json toJson(const std::array<HapticPosition, kHapticMotorCount>& v);
// `valueName` names the echoed number ("size", "offset", "index"), or null to leave it out.
nlohmann::json toJson(const HapticReply& v, const char* valueName);
nlohmann::json toJson(const HapticRuntimeStatus& v);
nlohmann::json toJson(const HapticSwitchReply& v);

}  // namespace quorvex::proto

namespace quorvex::sdk {

void registerTouchOperations(OperationRegistry& registry, TouchController& controller);

}  // namespace quorvex::sdk
