#include "device/sdk/three_mode_controller.h"
#include "device/sdk/record_args.h"

namespace quorvex::sdk {

namespace tp = proto::threeModeProtocol;
using nlohmann::json;

namespace {
std::uint32_t minutesArg(const json& args, std::size_t i, const Operation& op) {
  const auto v = argAt<std::int64_t>(args, i, op);
  if (v < 0 || v > 0xFFFFFFFFll) badArguments(op, i, "out of range 0-4294967295");
  return static_cast<std::uint32_t>(v);
}
}  // namespace

Awaitable<proto::WirelessInfo> ThreeModeController::getBasicInfo() {
  co_return co_await base_.sendProtocol(tp::getBasicInfo(), tp::getBasicInfoData);
}

Awaitable<proto::SleepTimes> ThreeModeController::setSleepTime(std::uint32_t shallow, std::uint32_t deep) {
  co_return co_await base_.sendProtocol(tp::setSleepTime({shallow, deep}), tp::getSetSleepTimeData);
}

Awaitable<proto::SleepTimes> ThreeModeController::getSleepTime() {
  co_return co_await base_.sendProtocol(tp::getSleepTime(), tp::getSleepTimeData);
}

void ThreeModeController::registerOperations(OperationRegistry& r) {
  using C = ThreeModeController;
  constexpr const char* kTimes = "{shallowSleepTime, deepSleepTime}";
  addOperation(r, *this, "getThreeModeBasicInfo", "()", "{mode, charge, battery}", [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getBasicInfo());
  });
  addOperation(r, *this, "setThreeModeSleepTime", "(shallow: minutes, deep: minutes)", kTimes,
      [](C& c, json a, Operation op) -> Awaitable<json> {
        const std::uint32_t shallow = minutesArg(a, 0, op);
        const std::uint32_t deep = minutesArg(a, 1, op);
        co_return proto::toJson(co_await c.setSleepTime(shallow, deep));
      });
  addOperation(r, *this, "getThreeModeSleepTime", "()", kTimes, [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getSleepTime());
  });
  addOperation(r, *this, "getThreeModeName", "(mode: ConnectionMode value)", "string (no exchange)",
      [](C&, json a, Operation op) -> Awaitable<json> { co_return getModeName(argAt<int>(a, 0, op)); });
}

}  // namespace quorvex::sdk
