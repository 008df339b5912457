#pragma once
// Progress records for front ends: {current, total, percentage, <stepName>: step, ...counts}.
#include <nlohmann/json.hpp>

#include "device/sdk/operation_registry.h"
#include "device/sdk/progress.h"

namespace quorvex::sdk {

nlohmann::json toJson(const Progress& progress);

// A sink that hands each step to `receiver` as its record; empty when there is no receiver.
ProgressSink progressTo(ProgressFn receiver);

}  // namespace quorvex::sdk
