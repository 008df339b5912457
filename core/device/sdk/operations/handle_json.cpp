/*
 * Turns a gamepad mode record into one flat JSON object, each field copied under its own name,
 * nothing checked.
 */
#include "device/sdk/operations/handle_json.h"

namespace quorvex::proto {

nlohmann::json toJson(const HandleMode& v) {
  return {{"xboxSupported", v.xboxSupported}, {"normalSupported", v.normalSupported},
          {"handleEnabled", v.handleEnabled}, {"mode", v.mode},
          {"xVid", v.xVid}, {"xPid", v.xPid}, {"nVid", v.nVid}, {"nPid", v.nPid}};
}

}  // namespace quorvex::proto
