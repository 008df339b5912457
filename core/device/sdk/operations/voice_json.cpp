/*
 * Turns the voice group's replies into JSON objects whose keys repeat the field names. The keys
 * are string literals, so renaming a struct field leaves the JSON that callers read unchanged.
 */
#include "device/sdk/operations/voice_json.h"

#include "util/bytes_json.h"

namespace quorvex::proto {

nlohmann::json toJson(const VoiceParams& v) {
  return {{"trumpetCount", v.trumpetCount}, {"samplingDepth", v.samplingDepth}, {"samplingRate", v.samplingRate},
          {"maxKeyCount", v.maxKeyCount},   {"currentKeyVoiceCount", v.currentKeyVoiceCount},
          {"maxVoiceIndex", v.maxVoiceIndex}, {"playDepth", v.playDepth}};
}

nlohmann::json toJson(const TrumpetList& v) {
  // Each inner pair starts with a string, which makes nlohmann::json build an object here and not
  // an array of arrays.
  return {{"row1", v.row1}, {"col1", v.col1}, {"row2", v.row2}, {"col2", v.col2}};
}

nlohmann::json toJson(const VoiceStatusReply& v) { return {{"status", v.status}, {"statusText", v.statusText}}; }

nlohmann::json toJson(const VoiceFileReply& v) {
  return {{"status", v.status}, {"statusText", v.statusText}, {"number", v.number}, {"size", v.size},
          {"fileName", v.fileName}};
}

nlohmann::json toJson(const VoiceChunkReply& v) {
  return {{"status", v.status}, {"statusText", v.statusText}, {"offset", v.offset}, {"received", v.received}};
}

// The data goes through bytesToJson, as the data of a whole download does in voice_operations.cpp,
// so callers decode a single chunk and a complete file in the same way.
nlohmann::json toJson(const VoiceDataReply& v) {
  return {{"status", v.status}, {"statusText", v.statusText}, {"number", v.number}, {"offset", v.offset},
          {"data", bytesToJson(v.data)}};
}

nlohmann::json toJson(const VoiceStreamReply& v) {
  return {{"status", v.status}, {"statusText", v.statusText}, {"index", v.index}};
}

nlohmann::json toJson(const KeyVoiceReply& v) {
  return {{"status", v.status}, {"statusText", v.statusText}, {"keyCode", v.keyCode}, {"volume", v.volume},
          {"voiceNumber", v.voiceNumber}};
}

}  // namespace quorvex::proto
