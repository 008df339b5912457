#pragma once
// ThreeMode group (13): wireless information and sleep times, one exchange each. A keyboard
// without wireless does not answer, so its reads fail with "timeout"; a reply too short for its
// record fails with "数据长度不足".
//
// getThreeModeName is a local look-up and stays without exchange here; through
// the registry it is offered as an operation like the others and completes at once.
#include <cstdint>
#include <string>

#include "device/protocol/three_mode_protocol.h"
#include "device/sdk/device_base.h"

namespace quorvex::sdk {

class ThreeModeController {
 public:
  explicit ThreeModeController(DeviceBase& base) : base_(base) {}

  Awaitable<proto::WirelessInfo> getBasicInfo();
  // Writes both times (minutes) and returns the two values of the reply.
  Awaitable<proto::SleepTimes> setSleepTime(std::uint32_t shallow, std::uint32_t deep);
  Awaitable<proto::SleepTimes> getSleepTime();
  // The name of a connection mode; no exchange.
  static std::string getModeName(int mode) { return proto::threeModeProtocol::getModeName(mode); }

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
