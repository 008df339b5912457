/*
 * Registers the firmware update calls by name. The upgrade handler reads the image and the waits,
 * then passes them to a coroutine that reports its progress to the receiver. The two switches
 * return the reply's bytes as JSON, and the other two operations reset or report state held by the
 * controller. The handlers refer to the controller without owning it, so it must outlive them.
 */
#include "device/sdk/operations/system_operations.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "device/sdk/operations/args.h"
#include "device/sdk/operations/progress_json.h"
#include "util/bytes_json.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

constexpr const char* kImageShape = "(image: bytes | base64, delays?: {toBootDelay, toAppDelay})";

// A wait in milliseconds; absent keeps the default.
int delayOr(const Arg& delays, const char* name, int fallback) {
  const Arg a = delays.opt(name);
  if (!a.present()) return fallback;
  // Read as 64 bits so that the range checks see the real value; narrowed at once, 4294967296
  // would turn into 0 and pass.
  const std::int64_t ms = a.integer();
  if (ms < 0) a.fail("cannot be negative");
  if (ms > std::numeric_limits<int>::max()) a.fail("is too long");
  return static_cast<int>(ms);
}

UpgradeDelays delaysOf(const Arg& a) {
  UpgradeDelays delays;
  if (!a.present()) return delays;
  if (!a.isRecord()) a.fail("is not a record");
  // The fallback is the value UpgradeDelays starts with, so {toBootDelay: 500} changes that wait
  // and leaves the other at its default.
  delays.toBootDelay = delayOr(a, "toBootDelay", delays.toBootDelay);
  delays.toAppDelay = delayOr(a, "toAppDelay", delays.toAppDelay);
  return delays;
}

// Free coroutines: a suspended call owns everything it uses.
Awaitable<json> upgrade(SystemController& c, proto::Bytes image, UpgradeDelays delays, ProgressSink progress) {
  const std::optional<bool> found = co_await c.upgrade(std::move(image), std::move(progress), delays);
  // An empty optional becomes null, which callers can tell apart from a false result.
  co_return found ? json(*found) : json(nullptr);
}

Awaitable<json> bytesOf(Awaitable<proto::Bytes> exchange) { co_return bytesToJson(co_await std::move(exchange)); }

// Awaits nothing; it is a coroutine so that its handler returns the same type as the others.
Awaitable<json> stateOf(const SystemController& c) {
  co_return json{{"state", keyboardStateName(c.keyboardState())}, {"written", c.imageWritten()}};
}

Awaitable<json> reset(SystemController& c) {
  c.resetUpgradeStatus();
  co_return nullptr;
}

}  // namespace

void registerSystemOperations(OperationRegistry& r, SystemController& c) {
  addOperation(
      r, "upgrade", kImageShape, "true | null (keyboard not found after a switch)",
      [&c](Args args, ProgressFn progress) {
        proto::Bytes image = args.at(0).bytes();
        const UpgradeDelays delays = delaysOf(args.at(1));
        return upgrade(c, std::move(image), delays, progressTo(std::move(progress)));
      },
      true);
  addOperation(r, "appToBoot", "()", "reply bytes", [&c](Args, ProgressFn) { return bytesOf(c.appToBoot()); });
  addOperation(r, "bootToApp", "()", "reply bytes", [&c](Args, ProgressFn) { return bytesOf(c.bootToApp()); });
  addOperation(r, "resetUpgradeStatus", "()", "null", [&c](Args, ProgressFn) { return reset(c); });
  // What the last update left behind: a page that lost sight of the keyboard after writing can tell
  // "written, waiting for the keyboard" from "failed".
  addOperation(r, "getUpgradeState", "()", "{state: \"application\" | \"bootLoader\" | \"unknown\", written: boolean}",
               [&c](Args, ProgressFn) { return stateOf(c); });
}

}  // namespace quorvex::sdk
