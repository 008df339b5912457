#include "device/sdk/handle_controller.h"

namespace quorvex::sdk {

namespace hp = proto::handleProtocol;
using nlohmann::json;

namespace {
proto::Bytes asReceived(proto::ByteView reply) { return proto::Bytes(reply.begin(), reply.end()); }

// Bodies are coroutine lambdas without captures that take what they use as parameters (see
// GlobalSettingController).
template <class Body>
void add(OperationRegistry& registry, HandleController& c, const char* name, const char* args, const char* result,
         Body body) {
  Operation op{name, args, result, {}};
  registry.add({name, args, result, [&c, body, op](const json& a, ProgressFn) { return body(c, a, op); }});
}
}  // namespace

Awaitable<proto::HandleMode> HandleController::getKeyboardMode() {
  co_return co_await base_.sendProtocol(hp::getKeyboardModeProtocol(), hp::getKeyboardTypeProtocolData);
}

Awaitable<proto::Bytes> HandleController::switchMode(hid::OutReport report) {
  proto::Bytes reply = co_await base_.sendProtocol(report, asReceived);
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
  add(r, *this, "getKeyboardMode", "()",
      "{xboxSupported, normalSupported, handleEnabled, mode, xVid, xPid, nVid, nPid}",
      [](C& c, json, Operation) -> Awaitable<json> { co_return proto::toJson(co_await c.getKeyboardMode()); });
  add(r, *this, "openHandleMode", "(type: 1 Xbox | 2 classic)", kBytes, [](C& c, json a, Operation op) -> Awaitable<json> {
    const int type = argAt<int>(a, 0, op);
    co_return co_await c.openHandleMode(type);
  });
  add(r, *this, "closeHandleMode", "()", kBytes, [](C& c, json, Operation) -> Awaitable<json> {
    co_return co_await c.closeHandleMode();
  });
}

}  // namespace quorvex::sdk
