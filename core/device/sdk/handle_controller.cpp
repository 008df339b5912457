#include "device/sdk/handle_controller.h"
#include "device/sdk/record_args.h"

namespace quorvex::sdk {

namespace hp = proto::handleProtocol;
using nlohmann::json;

Awaitable<proto::HandleMode> HandleController::getKeyboardMode() {
  co_return co_await base_.sendProtocol(hp::getKeyboardModeProtocol(), hp::getKeyboardTypeProtocolData);
}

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

void HandleController::registerOperations(OperationRegistry& r) {
  using C = HandleController;
  constexpr const char* kBytes = "reply bytes[64], after the re-enumeration wait";
  addOperation(r, *this, "getKeyboardMode", "()",
      "{xboxSupported, normalSupported, handleEnabled, mode, xVid, xPid, nVid, nPid}",
      [](C& c, json, Operation) -> Awaitable<json> { co_return proto::toJson(co_await c.getKeyboardMode()); });
  addOperation(r, *this, "openHandleMode", "(type: 1 Xbox | 2 classic)", kBytes, [](C& c, json a, Operation op) -> Awaitable<json> {
    const int type = argAt<int>(a, 0, op);
    co_return co_await c.openHandleMode(type);
  });
  addOperation(r, *this, "closeHandleMode", "()", kBytes, [](C& c, json, Operation) -> Awaitable<json> {
    co_return co_await c.closeHandleMode();
  });
}

}  // namespace quorvex::sdk
