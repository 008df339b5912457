#pragma once
// The JSON form of the gamepad group's record.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/handle_protocol.h"

namespace quorvex::proto {

nlohmann::json toJson(const HandleMode& v);

}  // namespace quorvex::proto
