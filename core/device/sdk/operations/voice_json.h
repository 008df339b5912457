#pragma once
// The JSON forms of the voice group's replies.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/voice_protocol.h"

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
