#pragma once
// The performance group by name (see performance_controller.h for the operations), and the JSON
// forms of its records.
#include <nlohmann/json.hpp>

#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/args.h"
#include "device/sdk/performance_controller.h"

namespace quorvex::proto {

nlohmann::json toJson(const PerformanceData& d);
// {adc | route | calibrate | keyStatus: the kind byte, row, data}; the field named after the
// kind that was asked for (`kind`), whatever the reply echoes.
nlohmann::json toJson(const AxisRowData& d, int kind);

}  // namespace quorvex::proto

namespace quorvex::sdk {

void registerPerformanceOperations(OperationRegistry& registry, PerformanceController& controller);

// The travel settings of a performance write's record (its fields as setPerformance names them).
proto::PerformanceData performanceFrom(const Arg& record);

}  // namespace quorvex::sdk
