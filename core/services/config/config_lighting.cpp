#include "services/config/config_lighting.h"

#include <algorithm>

#include "services/config/config_ops.h"

namespace quorvex::services {

namespace {

using nlohmann::json;

bool hasOp(sdk::DeviceSdk& sdk, const char* name) { return sdk.operations().find(name) != nullptr; }

// getLightingBase and the table reads answer a failed exchange with {error: text} rather than
// failing; the export fails with that text.
std::string failureText(const json& r, const std::string& what) {
  if (r.is_object() && r.contains("error") && r["error"].is_string()) return what + ": " + r["error"].get<std::string>();
  return "cannot read " + what;
}
json requireRecord(json r, const std::string& what) {
  if (!r.is_object() || r.contains("error")) throw DeviceError(failureText(r, what));
  return r;
}
json requireTable(json r, const std::string& what) {
  if (!r.is_array()) throw DeviceError(failureText(r, what));
  return r;
}

Awaitable<json> readBase(sdk::DeviceSdk& sdk, const std::string& area, const std::string& lamp) {
  json args = json::array({{{"area", area}, {"config", "Base"}}, lamp});
  json r = co_await callOp(sdk, "getLightingBase", std::move(args));
  co_return requireRecord(std::move(r), area + " lighting");
}

}  // namespace

json LightingExport::keyColour(int row, int col) const {
  if (keyboardTable.is_array() && row < static_cast<int>(keyboardTable.size()) && keyboardTable[row].is_array() &&
      col < static_cast<int>(keyboardTable[row].size())) {
    return keyboardTable[row][col];
  }
  return {{"R", 0}, {"G", 0}, {"B", 0}, {"isCustom", false}};
}

Awaitable<LightingExport> exportLighting(sdk::DeviceSdk& sdk) {
  LightingExport out;
  if (!hasOp(sdk, "getLightingBase") || !hasOp(sdk, "getLightingCustom")) co_return out;
  const json double_ = co_await callOp(sdk, "getDoubleLighting", json::array());
  const std::string lamp = double_.value("doubleLighting", 0) == 1 ? "DoubleLighting" : "SingleLighting";
  json table = co_await callOp(sdk, "getLightingCustom", json::array());
  out.keyboardTable = requireTable(std::move(table), "Keyboard colours");
  json base = co_await readBase(sdk, "Keyboard", lamp);
  out.areas["Keyboard"] = {{"light", std::move(base)}, {"area", "Keyboard"}, {"lamp", lamp}, {"customLight", out.keyboardTable}};

  const json areas = co_await callOp(sdk, "getLightingArea", json::array());
  const int total = areas.value("total", 0);
  const int decorative = std::min(total - 1, 5);
  for (int i = 1; i <= decorative; ++i) {
    const std::string area = "Decorate" + std::to_string(i);
    json geometry = json::object();
    for (const auto& a : areas.value("areas", json::array())) {
      if (a.value("index", -1) == i) geometry = a;
    }
    json decorBase = co_await readBase(sdk, area, "SingleLighting");
    json args = json::array({{{"area", area}, {"rows", geometry.value("rows", 1)}, {"cols", geometry.value("cols", 0)}}});
    json colours = co_await callOp(sdk, "getDecorate1Custom", std::move(args));
    out.areas[area] = {{"light", std::move(decorBase)},
                       {"area", area},
                       {"lamp", "SingleLighting"},
                       {"customLight", requireTable(std::move(colours), area + " colours")}};
  }
  co_return out;
}

Awaitable<void> importLighting(sdk::DeviceSdk& sdk, const json& v2light, WriteTally& tally) {
  if (!v2light.is_object()) co_return;
  std::vector<std::pair<std::string, json>> writes;
  for (const auto& [name, entry] : v2light.items()) {
    if (!entry.contains("customLight") || entry["customLight"].is_null()) continue;
    const json& light = entry.at("light");
    const std::string area = light.value("area", name);
    const std::string lamp = entry.value("lamp", "SingleLighting");
    json data = json::object();
    for (const char* f : {"open", "mode", "luminance", "speed", "direction", "selectStaticColor"}) {
      if (light.contains(f)) data[f] = light[f];
    }
    writes.emplace_back("setLightingBase",
                        json::array({{{"area", area}, {"config", "Base"}, {"data", std::move(data)}, {"lamp", lamp}}, lamp}));
    const bool decorative = area.rfind("Decorate", 0) == 0;
    writes.emplace_back(decorative ? "setDecorate1Custom" : "setLightingCustom",
                        json::array({{{"area", area}, {"protocol", "Custom"}, {"data", entry["customLight"]}}}));
  }
  if (writes.empty()) co_return;
  if (!hasOp(sdk, "setLightingBase") || !hasOp(sdk, "setLightingCustom")) {
    for (std::size_t i = 0; i < writes.size(); ++i) tally.fail("this keyboard has no lighting to write");
    co_return;
  }
  for (auto& [op, args] : writes) {
    try {
      co_await callOp(sdk, op, std::move(args));
      tally.ok();
    } catch (const std::exception& e) {
      tally.fail(e.what());
    }
  }
}

}  // namespace quorvex::services
