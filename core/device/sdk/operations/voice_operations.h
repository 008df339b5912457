#pragma once
// The voice group by name (see voice_controller.h for the operations), and the JSON forms of its
// records.
#include <nlohmann/json.hpp>

#include "device/protocol/voice_protocol.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/voice_controller.h"

namespace quorvex::proto {

nlohmann::json toJson(const VoiceParams& v);
nlohmann::json toJson(const TrumpetList& v);
nlohmann::json toJson(const VoiceStatusReply& v);
nlohmann::json toJson(const VoiceFileReply& v);
nlohmann::json toJson(const VoiceChunkReply& v);
nlohmann::json toJson(const VoiceDataReply& v);
nlohmann::json toJson(const VoiceStreamReply& v);
nlohmann::json toJson(const KeyVoiceReply& v);

}  // namespace quorvex::proto

namespace quorvex::sdk {

nlohmann::json toJson(const VoiceListEntry& v);
nlohmann::json toJson(const KeyVoiceMapping& v);
// {number, size, name, data}, or {error: "<step>: <status text>", step, status, statusText} for a
// download that ended early.
nlohmann::json toJson(const VoiceDownload& v);

void registerVoiceOperations(OperationRegistry& registry, VoiceController& controller);

}  // namespace quorvex::sdk
