#include "device/sdk/key_controller.h"
#include "device/sdk/record_args.h"

#include <cmath>
#include <string>

#include "device/protocol/enums.h"

namespace quorvex::sdk {

namespace kp = proto::keyProtocol;

namespace {


int narrow(std::int64_t v) { return static_cast<int>(v); }

}  // namespace

Awaitable<proto::KeyLayoutStyle> KeyController::getKeyLayoutStyle(int row) {
  co_return co_await base_.sendProtocol(kp::getKeyLayoutStylePack(row), kp::keyLayoutStyleResult);
}

Awaitable<proto::KeyLayoutRow> KeyController::getKeyLayout(int layer, int row) {
  co_return co_await base_.sendProtocol(kp::getKeyLayoutPack(layer, row), kp::keyLayoutResult);
}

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

void KeyController::registerOperations(OperationRegistry& registry) {
  // Each call reads its record before its first suspension, while `args` is certainly alive.
  registry.add({"getKeyLayoutStyle", "({row})", "{keyLayoutStyle: {row, col, ratio, type}[21]}",
                [this, &registry](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                  const RecordArgs a(registry, "getKeyLayoutStyle", args);
                  const int row = narrow(a.integer("row"));
                  co_return proto::toJson(co_await getKeyLayoutStyle(row));
                }});
  registry.add({"getKeyLayout", "({layer, row})", "{layer, row, keyboardLayout: keycode[21]}",
                [this, &registry](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                  const RecordArgs a(registry, "getKeyLayout", args);
                  const int layer = narrow(a.integer("layer"));
                  const int row = narrow(a.integer("row"));
                  co_return proto::toJson(co_await getKeyLayout(layer, row));
                }});
  registry.add({"setKeyLayout", "({layer, row, keycodes: keycode[]})", "{layer, row, keyboardLayout: keycode[21]}",
                [this, &registry](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                  const RecordArgs a(registry, "setKeyLayout", args);
                  const int layer = narrow(a.integer("layer"));
                  const int row = narrow(a.integer("row"));
                  std::vector<std::uint32_t> keycodes = a.integers("keycodes");
                  co_return proto::toJson(co_await setKeyLayout(layer, row, std::move(keycodes)));
                }});
  registry.add({"getKeyCode", "({layer, row, col})", "{layer, row, col, keycode}",
                [this, &registry](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                  const RecordArgs a(registry, "getKeyCode", args);
                  const int layer = narrow(a.integer("layer"));
                  const int row = narrow(a.integer("row"));
                  const int col = narrow(a.integer("col"));
                  co_return proto::toJson(co_await getKeyCode(layer, row, col));
                }});
  registry.add({"setKeyCode", "({layer, row, col, keycode})", "{layer, row, col, keycode}",
                [this, &registry](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                  const RecordArgs a(registry, "setKeyCode", args);
                  const int layer = narrow(a.integer("layer"));
                  const int row = narrow(a.integer("row"));
                  const int col = narrow(a.integer("col"));
                  const auto keycode = static_cast<std::uint32_t>(a.integer("keycode"));
                  co_return proto::toJson(co_await setKeyCode(layer, row, col, keycode));
                }});
  registry.add({"getDefaultKeyLayout", "({system: 0 | 1 | \"WIN\" | \"MAC\", fn, row})",
                "{system, fn, row, keyCodes: keycode[21]}",
                [this, &registry](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                  const RecordArgs a(registry, "getDefaultKeyLayout", args);
                  const int system = a.osMode("system");
                  const int fn = narrow(a.integer("fn"));
                  const int row = narrow(a.integer("row"));
                  co_return proto::toJson(co_await getDefaultKeyLayout(system, fn, row));
                }});
}

}  // namespace quorvex::sdk
