/*
 * Copies the screen record into a JSON object under its member names.
 */
#include "device/sdk/operations/displayer_json.h"

namespace quorvex::proto {

nlohmann::json toJson(const DisplayerInfo& info) {
  return {{"hasDisplay", info.hasDisplay}, {"displayerType", info.displayerType}, {"gifNum", info.gifNum}};
}

}  // namespace quorvex::proto
