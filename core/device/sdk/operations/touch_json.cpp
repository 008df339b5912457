/*
 * Turns the haptics records into JSON objects keyed by field name. Two forms differ: the positions
 * become an array, and a reply's echoed number goes under a key that the caller picks.
 */
#include "device/sdk/operations/touch_json.h"

namespace quorvex::proto {

nlohmann::json toJson(const HapticParams& v) {
  return {{"drvType", v.drvType}, {"total", v.total}, {"samplingRate", v.samplingRate}, {"f0Pre", v.f0Pre},
          {"version", v.version}};
}

nlohmann::json toJson(const std::array<HapticPosition, kHapticMotorCount>& v) {
  nlohmann::json out = nlohmann::json::array();
  // No index is written with an entry, so its place in the array is what identifies it.
  for (const auto& p : v) out.push_back({{"row", p.row}, {"col", p.col}});
  return out;
}

nlohmann::json toJson(const HapticReply& v, const char* valueName) {
  nlohmann::json out{{"status", v.status}, {"statusText", v.statusText}};
  if (valueName) out[valueName] = v.value;
  return out;
}

nlohmann::json toJson(const HapticRuntimeStatus& v) { return {{"status", v.status}}; }

nlohmann::json toJson(const HapticSwitchReply& v) {
  return {{"status", v.status}, {"statusText", v.statusText}, {"localHapticOn", v.localHapticOn}};
}

}  // namespace quorvex::proto
