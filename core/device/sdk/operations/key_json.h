#pragma once
// The JSON forms of the LayoutAndKey group's records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/key_protocol.h"

namespace quorvex::proto {

nlohmann::json toJson(const KeyStyle& s);
nlohmann::json toJson(const KeyLayoutStyle& s);
nlohmann::json toJson(const KeyLayoutRow& r);
nlohmann::json toJson(const KeyCodeEntry& e);
nlohmann::json toJson(const DefaultKeyLayoutRow& r);

}  // namespace quorvex::proto
