#pragma once
// The JSON forms of the performance group's records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/performance_protocol.h"

namespace quorvex::proto {

nlohmann::json toJson(const PerformanceData& d);
// {adc | route | calibrate | keyStatus: the kind byte, row, data}; the field named after the
// kind that was asked for (`kind`), whatever the reply echoes.
nlohmann::json toJson(const AxisRowData& d, int kind);

}  // namespace quorvex::proto
