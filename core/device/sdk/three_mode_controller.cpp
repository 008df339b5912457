/*
 * Sends the wireless and sleep-time requests through the device base, each paired with the decoder
 * for its reply, so a failed exchange or decode reaches the caller as the failure of the awaited
 * call.
 */
#include "device/sdk/three_mode_controller.h"

namespace quorvex::sdk {

namespace tp = proto::threeModeProtocol;

Awaitable<proto::WirelessInfo> ThreeModeController::getBasicInfo() {
  co_return co_await base_.sendProtocol(tp::getBasicInfo(), tp::getBasicInfoData);
}

Awaitable<proto::SleepTimes> ThreeModeController::setSleepTime(std::uint32_t shallow, std::uint32_t deep) {
  const proto::SleepTimes times{shallow, deep};
  co_return co_await base_.sendProtocol(tp::setSleepTime(times), tp::getSetSleepTimeData);
}

Awaitable<proto::SleepTimes> ThreeModeController::getSleepTime() {
  co_return co_await base_.sendProtocol(tp::getSleepTime(), tp::getSleepTimeData);
}

}  // namespace quorvex::sdk
