#pragma once
// The haptics group by name (see touch_controller.h for the operations), and the JSON forms of its
// records.
#include <nlohmann/json.hpp>

#include "device/protocol/touch_protocol.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/touch_json.h"
#include "device/sdk/touch_controller.h"

namespace quorvex::sdk {

void registerTouchOperations(OperationRegistry& registry, TouchController& controller);

}  // namespace quorvex::sdk
