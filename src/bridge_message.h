#pragma once
// The bridge's incoming messages, read before anything is called: the JSON text
// {id?, method, params?} and, in browser mode, the binary frame that carries raw bytes beside it.
// Every outside text passes here, so the limits on size and nesting live here too.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvex::host {

// The largest message a page may send: its JSON text (which in the native window carries binary
// parameters as Base64) and, in browser mode, a whole WebSocket frame with its raw bytes. A
// configuration file (16 MiB at most) or an audio file (10 MiB) fits as Base64.
inline constexpr std::size_t kMaxBridgeText = 32u << 20;
inline constexpr std::size_t kMaxBridgeMessage = 32u << 20;

struct BridgeMessage {
  nlohmann::json id;      // null when the message has none
  std::string method;
  nlohmann::json params;  // always an array
};

// The bytes of a file the user chose in the window's dialog, by its id; null when there is none.
using ChosenFileLookup = std::function<std::shared_ptr<const std::string>(std::string_view id)>;

// Reads one message. Each parameter {"$bytes": true}, and each such field of a record parameter,
// receives `attachment` as a JSON binary value; each {"$file": ID} likewise receives the chosen
// file `chosen` finds under ID (DeviceError kChosenFileGone when it finds none). Throws
// DeviceError ("Malformed message: ...", "Message too large: ...") for anything else; `id` holds
// the message's id as soon as it is known, so that even a refusal can be answered to it.
BridgeMessage parseBridgeMessage(std::string_view text, const std::optional<std::string>& attachment,
                                 nlohmann::json& id, const ChosenFileLookup& chosen = {});

// A binary frame: [JSON length, 4 bytes big-endian][JSON text][raw bytes].
struct BinaryFrame {
  std::string text;
  std::string bytes;
};
// The frame's parts; throws DeviceError "Malformed message: ..." for a frame of another form.
BinaryFrame splitBinaryFrame(std::string_view frame);

}  // namespace quorvex::host
