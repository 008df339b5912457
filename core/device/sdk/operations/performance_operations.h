#pragma once
// The performance group by name (see performance_controller.h for the operations), and the JSON
// forms of its records.
#include <nlohmann/json.hpp>

#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/args.h"
#include "device/sdk/operations/performance_json.h"
#include "device/sdk/performance_controller.h"

namespace quorvex::sdk {

void registerPerformanceOperations(OperationRegistry& registry, PerformanceController& controller);

// The travel settings of a performance write's record (its fields as setPerformance names them).
proto::PerformanceData performanceFrom(const Arg& record);

}  // namespace quorvex::sdk
