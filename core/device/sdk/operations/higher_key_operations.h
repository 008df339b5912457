#pragma once
// The advanced-key group by name (see higher_key_controller.h for the operations), and the JSON
// forms of its records.
#include <optional>

#include <nlohmann/json.hpp>

#include "device/sdk/higher_key_controller.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::proto {

// {row, col, mode (number)} plus `data` in the function's field names; null for no record.
nlohmann::json toJson(const HigherKeyRecord& record);
nlohmann::json toJson(const std::optional<HigherKeyRecord>& record);

}  // namespace quorvex::proto

namespace quorvex::sdk {

void registerHigherKeyOperations(OperationRegistry& registry, HigherKeyController& controller);

}  // namespace quorvex::sdk
