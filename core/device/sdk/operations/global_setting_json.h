#pragma once
// The JSON forms of the Global group's and group 10's records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <vector>

#include <nlohmann/json.hpp>

#include "device/protocol/global_setting_protocol.h"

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
