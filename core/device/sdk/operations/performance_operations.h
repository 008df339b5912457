#pragma once
// The performance group by name (see performance_controller.h for the operations), and the JSON
// forms of its records.
#include <nlohmann/json.hpp>

#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/performance_json.h"
#include "device/sdk/performance_controller.h"

namespace quorvex::sdk {

void registerPerformanceOperations(OperationRegistry& registry, PerformanceController& controller);

}  // namespace quorvex::sdk
