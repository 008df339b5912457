/*
 * Offers the gamepad controller's calls by name. Each handler unpacks what it needs from the
 * arguments and starts a small coroutine, which awaits the controller and turns the reply into
 * JSON. The handlers hold the controller by reference, so it must outlive their use.
 */
#include "device/sdk/operations/handle_operations.h"

#include "device/sdk/operations/args.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

// Free coroutines: a suspended call owns everything it uses.
Awaitable<json> keyboardMode(HandleController& c) { co_return proto::toJson(co_await c.getKeyboardMode()); }
Awaitable<json> openMode(HandleController& c, int type) { co_return json(co_await c.openHandleMode(type)); }
Awaitable<json> closeMode(HandleController& c) { co_return json(co_await c.closeHandleMode()); }

}  // namespace

void registerHandleOperations(OperationRegistry& r, HandleController& c) {
  constexpr const char* kBytes = "reply bytes[64], after the re-enumeration wait";
  addOperation(r, "getKeyboardMode", "()", "{xboxSupported, normalSupported, handleEnabled, mode, xVid, xPid, nVid, nPid}",
               [&c](Args, ProgressFn) { return keyboardMode(c); });
  addOperation(r, "openHandleMode", "(type: 1 Xbox | 2 classic)", kBytes, [&c](Args args, ProgressFn) {
    // Read before the coroutine exists, so its frame keeps a plain int.
    return openMode(c, static_cast<int>(args.at(0).integer()));
  });
  addOperation(r, "closeHandleMode", "()", kBytes, [&c](Args, ProgressFn) { return closeMode(c); });
}

}  // namespace quorvex::sdk
