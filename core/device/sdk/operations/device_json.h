#pragma once
// The JSON forms of the Device group's identification records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/capabilities.h"
#include "device/protocol/device_protocol.h"

namespace quorvex::proto {

nlohmann::json toJson(const ProtocolVersion& v);
// The record's fields plus isthreeDevice and isTouchDevice.
nlohmann::json toJson(const DeviceInfo& info);
nlohmann::json toJson(const DeviceFeature& f);
// {bootLoader, isthreeDevice, isTouchDevice, customCommandNotice, gates: {key: open}}
nlohmann::json toJson(const Capabilities& c);

}  // namespace quorvex::proto
