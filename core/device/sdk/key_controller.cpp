#include "device/sdk/key_controller.h"

#include <cmath>
#include <string>

#include "device/protocol/enums.h"

namespace quorvex::sdk {

namespace kp = proto::keyProtocol;

namespace {

// The one record argument of an operation call, read field by field. A missing or mistyped
// field fails with a DeviceError naming the operation and its argument shape. Numbers are taken
// as integers (a fraction is cut off), as the report bytes will hold them.
class RecordArgs {
 public:
  RecordArgs(const OperationRegistry& registry, const char* name, const nlohmann::json& args)
      : op_(*registry.find(name)), record_(argAt<nlohmann::json>(args, 0, op_)) {
    if (!record_.is_object()) badArguments(op_, 0, "is not a record");
  }

  std::int64_t integer(const char* field) const { return toInteger(get(field), field); }

  std::vector<std::uint32_t> integers(const char* field) const {
    const nlohmann::json& list = get(field);
    if (!list.is_array()) badArguments(op_, 0, std::string("field ") + field + " is not a list");
    std::vector<std::uint32_t> out;
    for (const auto& v : list) out.push_back(static_cast<std::uint32_t>(toInteger(v, field)));
    return out;
  }

  // An OS mode as 0 / 1 or as its member name ("WIN", "MAC").
  int osMode(const char* field) const {
    const nlohmann::json& v = get(field);
    if (!v.is_string()) return static_cast<int>(toInteger(v, field));
    const auto value = proto::enumValue(proto::OsModeTable, v.get<std::string>());
    if (!value) badArguments(op_, 0, std::string("field ") + field + " names no OS mode");
    return *value;
  }

 private:
  const nlohmann::json& get(const char* field) const {
    const auto it = record_.find(field);
    if (it == record_.end()) badArguments(op_, 0, std::string("has no field ") + field);
    return *it;
  }

  std::int64_t toInteger(const nlohmann::json& v, const char* field) const {
    if (v.is_number_integer() || v.is_boolean()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
      const double d = v.get<double>();
      if (std::isfinite(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
    }
    badArguments(op_, 0, std::string("field ") + field + " is not a usable number");
  }

  const Operation& op_;
  nlohmann::json record_;
};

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
