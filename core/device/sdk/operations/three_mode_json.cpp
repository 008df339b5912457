/*
 * Builds the JSON records for wireless state and sleep times, copying the fields unchanged under
 * their own names.
 */
#include "device/sdk/operations/three_mode_json.h"

namespace quorvex::proto {

nlohmann::json toJson(const WirelessInfo& v) {
  return {{"mode", v.mode}, {"charge", v.charge}, {"battery", v.battery}};
}

nlohmann::json toJson(const SleepTimes& v) {
  return {{"shallowSleepTime", v.shallowSleepTime}, {"deepSleepTime", v.deepSleepTime}};
}

}  // namespace quorvex::proto
