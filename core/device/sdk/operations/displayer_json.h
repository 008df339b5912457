#pragma once
// The JSON form of the screen group's record.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/displayer_protocol.h"

namespace quorvex::proto {

nlohmann::json toJson(const DisplayerInfo& info);

}  // namespace quorvex::proto
