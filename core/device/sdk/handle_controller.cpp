/*
 * Reads the gamepad mode and switches it on or off. Both switching methods share switchMode, which
 * adds the wait after the reply; reading returns at once.
 */
#include "device/sdk/handle_controller.h"

namespace quorvex::sdk {

namespace hp = proto::handleProtocol;

Awaitable<proto::HandleMode> HandleController::getKeyboardMode() {
  co_return co_await base_.sendProtocol(hp::getKeyboardModeProtocol(), hp::getKeyboardTypeProtocolData);
}

// A failed exchange throws before the wait. A wait of 0 or less is skipped, and the reply is kept
// until the wait is over.
Awaitable<proto::Bytes> HandleController::switchMode(hid::OutReport report) {
  proto::Bytes reply = co_await base_.sendProtocol(report, proto::toBytes);
  if (options_.switchWaitMs > 0) co_await sleepMs(options_.switchWaitMs);
  co_return reply;
}

Awaitable<proto::Bytes> HandleController::openHandleMode(int type) {
  co_return co_await switchMode(hp::openHandleModeProtocol(type));
}

Awaitable<proto::Bytes> HandleController::closeHandleMode() {
  co_return co_await switchMode(hp::closeHandleModeProtocol());
}

}  // namespace quorvex::sdk
