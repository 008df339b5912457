/*
 * Converts the global settings records to JSON, each function building a new value from its record
 * alone.
 */
#include "device/sdk/operations/global_setting_json.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvex::proto {

namespace {
nlohmann::json optionalName(const std::optional<std::string>& name) {
  return name ? nlohmann::json(*name) : nlohmann::json(nullptr);
}
}  // namespace

nlohmann::json toJson(const EnumValue& v) { return {{"key", optionalName(v.key)}, {"value", v.value}}; }

nlohmann::json toJson(const NameList& v) {
  // Starts as an array so that a record without names gives [] rather than null.
  nlohmann::json list = nlohmann::json::array();
  // A nameless entry stays as null, so positions are kept: "a", none, "b" gives ["a", null, "b"].
  for (const auto& name : v.list) list.push_back(optionalName(name));
  // The total is copied from the record, not counted from the list, so a reader should not assume
  // that the two agree.
  return {{"total", v.total}, {"list", list}};
}

nlohmann::json toJson(const AxisList& v) { return {{"total", v.total}, {"list", v.list}}; }

nlohmann::json toJson(const LightingAreas& v) {
  nlohmann::json areas = nlohmann::json::array();
  for (const auto& a : v.areas) {
    areas.push_back({{"index", a.index}, {"count", a.count}, {"rows", a.rows}, {"cols", a.cols}});
  }
  return {{"total", v.total}, {"areas", areas}};
}

nlohmann::json toJson(const MacroSpaceInfo& v) { return {{"macroCount", v.macroCount}, {"macroNumber", v.macroNumber}}; }

nlohmann::json toJson(const ShellColor& v) { return {{"R", v.R}, {"G", v.G}, {"B", v.B}}; }

nlohmann::json toJson(const std::vector<RateOption>& options) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& o : options) out.push_back({{"label", o.label}, {"value", o.value}, {"key", o.key}});
  return out;
}

}  // namespace quorvex::proto
