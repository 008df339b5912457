/*
 * Turns each key operation into one exchange: a pack function builds the report, the device base's
 * sendProtocol carries it, and the matching result function decodes the reply. The class keeps no
 * copy of what was read or written, and a failure in the exchange passes straight to the awaiting
 * caller.
 */
#include "device/sdk/key_controller.h"

namespace quorvex::sdk {

namespace kp = proto::keyProtocol;

Awaitable<proto::KeyLayoutStyle> KeyController::getKeyLayoutStyle(int row) {
  co_return co_await base_.sendProtocol(kp::getKeyLayoutStylePack(row), kp::keyLayoutStyleResult);
}

Awaitable<proto::KeyLayoutRow> KeyController::getKeyLayout(int layer, int row) {
  co_return co_await base_.sendProtocol(kp::getKeyLayoutPack(layer, row), kp::keyLayoutResult);
}

// Decodes with the same function as getKeyLayout, so a write resolves with a row record of the
// same shape as a read.
Awaitable<proto::KeyLayoutRow> KeyController::setKeyLayout(int layer, int row, std::vector<std::uint32_t> keycodes) {
  const hid::OutReport report = kp::setKeyLayoutPack(layer, row, keycodes);
  co_return co_await base_.sendProtocol(report, kp::keyLayoutResult);
}

Awaitable<proto::KeyCodeEntry> KeyController::getKeyCode(int layer, int row, int col) {
  co_return co_await base_.sendProtocol(kp::getKeyCodePack(layer, row, col), kp::keyCodeResult);
}

Awaitable<proto::KeyCodeEntry> KeyController::setKeyCode(int layer, int row, int col, std::uint32_t keycode) {
  co_return co_await base_.sendProtocol(kp::setKeyCodePack(layer, row, col, keycode), kp::keyCodeResult);
}

Awaitable<proto::DefaultKeyLayoutRow> KeyController::getDefaultKeyLayout(int system, int fn, int row) {
  co_return co_await base_.sendProtocol(kp::getDefaultKeyLayoutPack(system, fn, row), kp::getDefaultKeyLayoutResult);
}

}  // namespace quorvex::sdk
