#pragma once
// The Global group and group 10 by name (see global_setting_controller.h for the operations), and
// the JSON forms of their records.
#include <vector>

#include <nlohmann/json.hpp>

#include "device/sdk/global_setting_controller.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::proto {

// {key: member name | null, value}
nlohmann::json toJson(const EnumValue& v);
// {total, list: (member name | null)[]}
nlohmann::json toJson(const NameList& v);
nlohmann::json toJson(const AxisList& v);
nlohmann::json toJson(const LightingAreas& v);
nlohmann::json toJson(const MacroSpaceInfo& v);
nlohmann::json toJson(const ShellColor& v);
// [{label, value, key}, ...]
nlohmann::json toJson(const std::vector<RateOption>& options);

}  // namespace quorvex::proto

namespace quorvex::sdk {

void registerGlobalSettingOperations(OperationRegistry& registry, GlobalSettingController& controller);

}  // namespace quorvex::sdk
