#pragma once
// The advanced-key group by name (see higher_key_controller.h for the operations), and the JSON
// forms of its records.
#include <nlohmann/json.hpp>

#include "device/sdk/higher_key_controller.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/higher_key_json.h"

namespace quorvex::sdk {

void registerHigherKeyOperations(OperationRegistry& registry, HigherKeyController& controller);

}  // namespace quorvex::sdk
