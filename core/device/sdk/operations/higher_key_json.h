#pragma once
// The JSON forms of the advanced-key group's records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <optional>

#include <nlohmann/json.hpp>

#include "device/protocol/higher_key_protocol.h"

namespace quorvex::proto {

// {row, col, mode (number)} plus `data` in the function's field names; null for no record.
nlohmann::json toJson(const HigherKeyRecord& record);
nlohmann::json toJson(const std::optional<HigherKeyRecord>& record);

}  // namespace quorvex::proto
