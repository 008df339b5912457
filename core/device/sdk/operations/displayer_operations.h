#pragma once
// The screen group by name (see displayer_controller.h for the operations), and the JSON forms of
// its records.
#include <nlohmann/json.hpp>

#include "device/protocol/displayer_protocol.h"
#include "device/sdk/displayer_controller.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/displayer_json.h"
#include "device/sdk/progress.h"

namespace quorvex::sdk {

// A transfer step as front ends receive it: {current, total, percentage, updateStatus, index}.
// The steps before the first chunk (clearOld, endClearOld, error) count nothing and say 0 %.
nlohmann::json gifProgressRecord(const Progress& progress);

void registerDisplayerOperations(OperationRegistry& registry, DisplayerController& controller);

}  // namespace quorvex::sdk
