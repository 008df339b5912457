#pragma once
// The JSON forms of the macro group's records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/macro_protocol.h"

namespace quorvex::proto {

nlohmann::json toJson(const MacroEvent& event);
nlohmann::json toJson(const MacroModeRecord& record);
nlohmann::json toJson(const MacroPage& page);

}  // namespace quorvex::proto
