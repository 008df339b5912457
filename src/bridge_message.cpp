#include "src/bridge_message.h"

#include "src/chosen_files.h"
#include "util/bytes_json.h"
#include "util/errors.h"
#include "util/json_limits.h"

namespace quorvex::host {

using nlohmann::json;

BridgeMessage parseBridgeMessage(std::string_view text, const std::optional<std::string>& attachment, json& id,
                                 const ChosenFileLookup& chosen) {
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
  // Raw bytes stay raw: the operations read a binary value as they read a list of bytes or
  // Base64 text, so a large file is neither encoded nor decoded on its way through. A marker
  // stands for a parameter, or for a field of a record parameter (a file in {data, ...}): one
  // level deep, no further.
  auto replaceMarkers = [&](const auto& isMarker, const auto& bytesFor) {
    for (json& p : out.params) {
      if (isMarker(p)) {
        p = bytesFor(p);
      } else if (p.is_object()) {
        for (auto& [key, field] : p.items()) {
          if (isMarker(field)) field = bytesFor(field);
        }
      }
    }
  };
  if (attachment) {
    const json encoded = json::binary(json::binary_t::container_type(attachment->begin(), attachment->end()));
    // A copy for each marker: the same file may stand for two parameters.
    replaceMarkers([](const json& v) { return v.is_object() && v.size() == 1 && v.value("$bytes", false); },
                   [&](const json&) { return encoded; });
  }
  if (chosen) {
    replaceMarkers([](const json& v) { return v.is_object() && v.size() == 1 && v.contains("$file") && v["$file"].is_string(); },
                   [&](const json& marker) {
                     const std::shared_ptr<const std::string> file = chosen(marker["$file"].get<std::string>());
                     if (!file) throw DeviceError(kChosenFileGone);
                     return json::binary(json::binary_t::container_type(file->begin(), file->end()));
                   });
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
