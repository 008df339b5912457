// Firmware of the ThreeMode group (13), answered only by models with a 2.4 GHz or Bluetooth link;
// a wired keyboard does not know the group and stays silent.
//
//   13 1                          ^ 13 1 mode charge battery
//   13 2 shallow(32 LE) deep(32 LE) ^ 13 2 shallow deep   (stored; minutes)
//   13 3                          ^ 13 3 shallow deep
//
// The virtual keyboard sits on its cable: mode USB, charging, battery 87 %.
#include <algorithm>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

using proto::Report;
using proto::ThreeModeCommand;

constexpr std::size_t kInfoAt = 2;
constexpr std::size_t kShallowAt = 2;
constexpr std::size_t kDeepAt = 6;

struct ThreeModeState {
  std::uint8_t mode = proto::byteOf(proto::ConnectionMode::USB);
  std::uint8_t charge = proto::byteOf(proto::ChargingState::Charging);
  std::uint8_t battery = 87;
  std::uint32_t shallowSleep = 5;
  std::uint32_t deepSleep = 30;
};

Report header(const Report& q) {
  Report r{};
  r[0] = q[0];
  r[1] = q[1];
  return r;
}

std::vector<Report> answer(ThreeModeState& s, const Report& q) {
  Report r = header(q);
  switch (q[proto::kCommandByte]) {
    case proto::byteOf(ThreeModeCommand::GetBasicInfo):
      r[kInfoAt] = s.mode;
      r[kInfoAt + 1] = s.charge;
      r[kInfoAt + 2] = s.battery;
      return {r};
    case proto::byteOf(ThreeModeCommand::SetSleepTime):
      s.shallowSleep = proto::u32leAt(q, kShallowAt);
      s.deepSleep = proto::u32leAt(q, kDeepAt);
      [[fallthrough]];
    case proto::byteOf(ThreeModeCommand::GetSleepTime):
      proto::putU32le(r, kShallowAt, s.shallowSleep);
      proto::putU32le(r, kDeepAt, s.deepSleep);
      return {r};
    default:
      return {};
  }
}

}  // namespace

void installThreeModeFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>&) {
  if ((keyboard.model().features.connectionMode & (feature::kMode2_4G | feature::kBle)) == 0) return;
  auto state = std::make_shared<ThreeModeState>();
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::ThreeMode),
                           [state](VirtualKeyboard&, const Report& q) { return answer(*state, q); });
}

}  // namespace quorvex::sim
