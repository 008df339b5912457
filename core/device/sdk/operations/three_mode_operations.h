#pragma once
// The ThreeMode group by name (see three_mode_controller.h for the operations), and the JSON
// forms of its records.
#include <nlohmann/json.hpp>

#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/three_mode_json.h"
#include "device/sdk/three_mode_controller.h"

namespace quorvex::sdk {

void registerThreeModeOperations(OperationRegistry& registry, ThreeModeController& controller);

}  // namespace quorvex::sdk
