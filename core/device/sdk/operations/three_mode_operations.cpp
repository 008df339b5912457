/*
 * Registers the ThreeMode operations by name, turning JSON arguments into ThreeModeController
 * calls and results back into JSON. A handler reads its arguments first, then passes the
 * controller's awaitable to a free coroutine that converts the decoded record. Three handlers
 * capture the controller by reference, so it must outlive their use; the name lookup needs no
 * instance.
 */
#include "device/sdk/operations/three_mode_operations.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "device/sdk/operations/args.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

// The bounds are exactly those of a 32-bit unsigned value, so a number within them survives the
// cast unchanged.
std::uint32_t minutes(const Arg& a) { return static_cast<std::uint32_t>(a.wholeIn(0, 0xFFFFFFFFll)); }

// Free coroutines: a suspended call owns everything it uses (the controller's own coroutine
// holds its arguments by value).
template <class T>
Awaitable<json> jsonOf(Awaitable<T> read) {
  co_return proto::toJson(co_await std::move(read));
}

Awaitable<json> modeNameOf(int mode) { co_return ThreeModeController::getModeName(mode); }

}  // namespace

void registerThreeModeOperations(OperationRegistry& r, ThreeModeController& c) {
  constexpr const char* kTimes = "{shallowSleepTime, deepSleepTime}";
  addOperation(r, "getThreeModeBasicInfo", "()", "{mode, charge, battery}",
               [&c](Args, ProgressFn) { return jsonOf(c.getBasicInfo()); });
  addOperation(r, "setThreeModeSleepTime", "(shallow: minutes, deep: minutes)", kTimes, [&c](Args args, ProgressFn) {
    const std::uint32_t shallow = minutes(args.at(0));
    const std::uint32_t deep = minutes(args.at(1));
    return jsonOf(c.setSleepTime(shallow, deep));
  });
  addOperation(r, "getThreeModeSleepTime", "()", kTimes, [&c](Args, ProgressFn) { return jsonOf(c.getSleepTime()); });
  addOperation(r, "getThreeModeName", "(mode: ConnectionMode value)", "string (no exchange)", [](Args args, ProgressFn) {
    // A number beyond int names no mode either.
    const std::int64_t mode = args.at(0).integer();
    const bool fits = mode >= std::numeric_limits<int>::min() && mode <= std::numeric_limits<int>::max();
    // Cast straight to int, 4294967296 would wrap to 0 and could pass for a real mode, so -1 goes
    // in its place.
    return modeNameOf(fits ? static_cast<int>(mode) : -1);
  });
}

}  // namespace quorvex::sdk
