// The bridge's message reader: the first byte chooses a text message or a binary frame, the rest
// is the message as a page would send it. An accepted message is answered as the bridge does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/bridge_message.h"
#include "util/errors.h"

using namespace quorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  nlohmann::json id;
  try {
    std::string text(rest);
    std::optional<std::string> attachment;
    if (data[0] & 1) {
      host::BinaryFrame frame = host::splitBinaryFrame(rest);
      text = std::move(frame.text);
      attachment = std::move(frame.bytes);
    }
    const host::BridgeMessage message = host::parseBridgeMessage(text, attachment, id);
    // The reply echoes the id and carries values made from the parameters.
    const nlohmann::json reply = {{"id", message.id}, {"ok", true}, {"result", message.params}};
    static_cast<void>(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const DeviceError&) {
    static_cast<void>(nlohmann::json{{"id", id}, {"ok", false}}.dump());
  }
  return 0;
}
