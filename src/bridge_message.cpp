#include "src/bridge_message.h"

#include "util/bytes_json.h"
#include "util/errors.h"
#include "util/json_limits.h"

namespace quorvex::host {

using nlohmann::json;

BridgeMessage parseBridgeMessage(std::string_view text, const std::optional<std::string>& attachment, json& id) {
  id = nullptr;
  if (text.size() > kMaxBridgeText) {
    throw DeviceError("Message too large: a message's JSON text is at most " + std::to_string(kMaxBridgeText >> 20) +
                      " MiB");
  }
  if (jsonNestingDepth(text) > kMaxJsonDepth) {
    throw DeviceError("Malformed message: JSON nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
  }
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded()) throw DeviceError("Malformed message: not JSON");
  if (!message.is_object()) throw DeviceError("Malformed message: not a JSON object");
  if (const auto it = message.find("id"); it != message.end()) {
    if (!it->is_number() && !it->is_string()) throw DeviceError("Malformed message: id must be a number or a string");
    id = *it;
  }
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) throw DeviceError("Malformed message: method must be a string");
  BridgeMessage out{id, method->get<std::string>(), json::array()};
  // Parameters as an array: missing means none, a single value is one parameter.
  if (const auto it = message.find("params"); it != message.end() && !it->is_null()) {
    out.params = it->is_array() ? std::move(*it) : json::array({std::move(*it)});
  }
  if (attachment) {
    const std::string encoded =
        base64Encode(ByteView(reinterpret_cast<const std::uint8_t*>(attachment->data()), attachment->size()));
    // The marker stands for a parameter, or for a field of a record parameter (a file in
    // {data, ...}): one level deep, no further.
    auto isMarker = [](const json& v) { return v.is_object() && v.size() == 1 && v.value("$bytes", false); };
    for (json& p : out.params) {
      if (isMarker(p)) {
        p = encoded;
      } else if (p.is_object()) {
        for (auto& [key, field] : p.items()) {
          if (isMarker(field)) field = encoded;
        }
      }
    }
  }
  return out;
}

BinaryFrame splitBinaryFrame(std::string_view frame) {
  if (frame.size() < 4) throw DeviceError("Malformed message: binary frame without a header");
  const auto* p = reinterpret_cast<const unsigned char*>(frame.data());
  const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
  if (length > frame.size() - 4) throw DeviceError("Malformed message: JSON length beyond the frame");
  return {std::string(frame.substr(4, length)), std::string(frame.substr(4 + length))};
}

}  // namespace quorvex::host
