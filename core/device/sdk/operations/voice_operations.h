#pragma once
// The voice group by name (see voice_controller.h for the operations), and the JSON forms of its
// records.
#include <nlohmann/json.hpp>

#include "device/protocol/voice_protocol.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/voice_json.h"
#include "device/sdk/voice_controller.h"

namespace quorvex::sdk {

nlohmann::json toJson(const VoiceListEntry& v);
nlohmann::json toJson(const KeyVoiceMapping& v);
// {number, size, name, data}, or {error: "<step>: <status text>", step, status, statusText} for a
// download that ended early.
nlohmann::json toJson(const VoiceDownload& v);

void registerVoiceOperations(OperationRegistry& registry, VoiceController& controller);

}  // namespace quorvex::sdk
