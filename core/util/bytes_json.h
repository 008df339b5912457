#pragma once
// Binary data in JSON arguments and results: a list of byte values (0-255), a Base64 string
// (standard alphabet, padding optional) for large data such as firmware images, or (in arguments
// that came as raw bytes beside the message) a JSON binary value.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/bytes.h"

namespace quorvex {

// Throws DeviceError naming `what` for anything else (a value out of range, a bad character).
Bytes bytesFromJson(const nlohmann::json& value, std::string_view what);
nlohmann::json bytesToJson(ByteView bytes);

std::string base64Encode(ByteView bytes);
// Throws DeviceError for a character outside the alphabet or a misplaced '='.
Bytes base64Decode(std::string_view text);

}  // namespace quorvex
