#pragma once
// The JSON forms of the haptics group's records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <array>

#include <nlohmann/json.hpp>

#include "device/protocol/touch_protocol.h"

namespace quorvex::proto {

nlohmann::json toJson(const HapticParams& v);
nlohmann::json toJson(const std::array<HapticPosition, kHapticMotorCount>& v);
// `valueName` names the echoed number ("size", "offset", "index"), or null to leave it out.
nlohmann::json toJson(const HapticReply& v, const char* valueName);
nlohmann::json toJson(const HapticRuntimeStatus& v);
nlohmann::json toJson(const HapticSwitchReply& v);

}  // namespace quorvex::proto
