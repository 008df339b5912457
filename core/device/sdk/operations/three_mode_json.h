#pragma once
// The JSON forms of the ThreeMode group's records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/three_mode_protocol.h"

namespace quorvex::proto {

nlohmann::json toJson(const WirelessInfo& v);
nlohmann::json toJson(const SleepTimes& v);

}  // namespace quorvex::proto
