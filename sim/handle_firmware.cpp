// Firmware of the Handle group (16), answered only by models with a gamepad mode; others do not
// know the group and stay silent.
//
//   16 1         ^ 16 1 flags mode xVid xPid nVid nPid (16 LE each)
//   16 2 type    ^ 16 2 type       1 Xbox or 2 classic turns the mode on as that controller,
//                                   0 turns it off (mode 0); any other type is refused: the reply
//                                   carries the type in effect
//
// A real keyboard re-enumerates after a switch; the virtual one stays plugged in, so the host's
// reconnect finds it at once.
#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

using proto::HandleCommand;
using proto::Report;

constexpr std::uint8_t kXboxSupported = 0x01;
constexpr std::uint8_t kClassicSupported = 0x02;
constexpr std::uint8_t kEnabled = 0x80;
constexpr std::uint8_t kXbox = 1;
constexpr std::uint8_t kClassic = 2;
// USB identities as a controller: an Xbox 360 pad, and the maker's own classic pad.
constexpr std::uint16_t kXboxVid = 0x045E, kXboxPid = 0x028E;
constexpr std::uint16_t kClassicVid = 0x1CA6, kClassicPid = 0x2C0B;

struct HandleState {
  std::uint8_t mode = 0;  // 0 off, else the controller type
};

std::vector<Report> answer(HandleState& s, const Report& q) {
  Report r{};
  r[0] = q[0];
  r[1] = q[1];
  switch (q[proto::kCommandByte]) {
    case proto::byteOf(HandleCommand::Read): {
      r[2] = static_cast<std::uint8_t>(kXboxSupported | kClassicSupported | (s.mode != 0 ? kEnabled : 0));
      r[3] = s.mode;
      std::size_t i = 4;
      for (std::uint16_t v : {kXboxVid, kXboxPid, kClassicVid, kClassicPid}) {
        r[i++] = proto::lowByte(v);
        r[i++] = proto::highByte(v);
      }
      return {r};
    }
    case proto::byteOf(HandleCommand::Setting): {
      const std::uint8_t type = q[2];
      if (type == 0 || type == kXbox || type == kClassic) s.mode = type;
      r[2] = s.mode;
      return {r};
    }
    default:
      return {};
  }
}

}  // namespace

void installHandleFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>&) {
  if ((keyboard.model().features.extendedFunctions & feature::kGamepad) == 0) return;
  auto state = std::make_shared<HandleState>();
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Handle),
                           [state](VirtualKeyboard&, const Report& q) { return answer(*state, q); });
}

}  // namespace quorvex::sim
