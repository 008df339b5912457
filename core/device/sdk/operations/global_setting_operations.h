#pragma once
// The Global group and group 10 by name (see global_setting_controller.h for the operations), and
// the JSON forms of their records.
#include <nlohmann/json.hpp>

#include "device/sdk/global_setting_controller.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/global_setting_json.h"

namespace quorvex::sdk {

void registerGlobalSettingOperations(OperationRegistry& registry, GlobalSettingController& controller);

}  // namespace quorvex::sdk
