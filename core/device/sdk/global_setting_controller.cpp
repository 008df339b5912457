#include "device/sdk/global_setting_controller.h"
#include "device/sdk/record_args.h"

#include <array>

#include "device/protocol/enums.h"

namespace quorvex::sdk {

namespace gp = proto::globalSettingProtocol;
using nlohmann::json;

namespace {


// A member name of E given by name or by value.
template <class E>
std::string memberArg(const json& args, std::size_t i, const Operation& op) {
  if (args.is_array() && i < args.size() && args[i].is_number_integer()) {
    if (const auto name = proto::enumName<E>(args[i].get<int>())) return std::string(*name);
    badArguments(op, i, "is not a " + std::string(proto::EnumTraits<E>::table.name) + " value");
  }
  const auto name = argAt<std::string>(args, i, op);
  if (!proto::enumValue(proto::EnumTraits<E>::table, name)) {
    badArguments(op, i, "\"" + name + "\" is not a " + std::string(proto::EnumTraits<E>::table.name) + " name");
  }
  return name;
}

int intArg(const json& args, std::size_t i, const Operation& op, int min, int max) {
  const int v = argAt<int>(args, i, op);
  if (v < min || v > max) badArguments(op, i, "out of range " + std::to_string(min) + "-" + std::to_string(max));
  return v;
}

// A profile by index 0-3 or by slot name.
int slotIndexArg(const json& args, std::size_t i, const Operation& op) {
  return proto::enumValue(proto::ConfigSlotTable, memberArg<proto::ConfigSlot>(args, i, op)).value_or(0);
}

bool switchArg(const json& args, std::size_t i, const Operation& op) {
  if (args.is_array() && i < args.size() && args[i].is_boolean()) return args[i].get<bool>();
  return intArg(args, i, op, 0, 1) == 1;
}

// {R, G, B} or [R, G, B], each 0-255.
proto::ShellColor colourArg(const json& args, std::size_t i, const Operation& op) {
  const json c = argAt<json>(args, i, op);
  std::array<int, 3> rgb{};
  const char* names[] = {"R", "G", "B"};
  for (std::size_t k = 0; k < rgb.size(); ++k) {
    json v;
    if (c.is_array() && k < c.size()) v = c[k];
    if (c.is_object() && c.contains(names[k])) v = c[names[k]];
    if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() > 255) badArguments(op, i, "needs R, G and B of 0-255");
    rgb[k] = v.get<int>();
  }
  return {rgb[0], rgb[1], rgb[2]};
}

}  // namespace

Awaitable<proto::EnumValue> GlobalSettingController::GFSRestore(std::string scope) {
  co_return co_await base_.sendProtocol(gp::GFSRestore(scope), gp::GFSRestoreResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::GFSParamSave(std::string scope) {
  co_return co_await base_.sendProtocol(gp::GFSParamSave(scope), gp::GFSParamSaveResult);
}

Awaitable<proto::NameList> GlobalSettingController::getSystemTypeList() {
  co_return co_await base_.sendProtocol(gp::GFSSystemSettingList("ReadList"), gp::GFSSystemSettingResultList);
}
Awaitable<proto::EnumValue> GlobalSettingController::getSystemType() {
  co_return co_await base_.sendProtocol(gp::GFSSystemSetting("Read"), gp::GFSSystemSettingResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::setSystemType(std::string os) {
  co_return co_await base_.sendProtocol(gp::GFSSystemSetting("Write", os), gp::GFSSystemSettingResult);
}

Awaitable<proto::NameList> GlobalSettingController::getRateOfReturnList() {
  co_return co_await base_.sendProtocol(gp::GFSRateOfReturnList(), gp::GFSRateOfReturnListResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::getRateOfReturn() {
  co_return co_await base_.sendProtocol(gp::GFSRateOfReturn("Read"), gp::GFSRateOfReturnResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::setRateOfReturn(std::string rate) {
  co_return co_await base_.sendProtocol(gp::GFSRateOfReturn("Write", rate), gp::GFSRateOfReturnResult);
}

Awaitable<proto::NameList> GlobalSettingController::getConfigList() {
  co_return co_await base_.sendProtocol(gp::GFSConfigSwitchList("ReadList"), gp::GFSConfigSwitchListResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::getConfig() {
  co_return co_await base_.sendProtocol(gp::GFSConfigSwitch("Read"), gp::GFSConfigSwitchResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::setConfig(std::string slot) {
  co_return co_await base_.sendProtocol(gp::GFSConfigSwitch("Write", slot), gp::GFSConfigSwitchResult);
}
Awaitable<std::string> GlobalSettingController::getConfigName(int index) {
  co_return co_await base_.sendProtocol(gp::GFSConfigNameGet(index), gp::GFSConfigNameGetResult);
}
Awaitable<proto::Bytes> GlobalSettingController::setConfigName(int index, std::string name) {
  co_return co_await base_.sendProtocol(gp::GFSConfigNameSet(index, name), gp::GFSConfigNameSetResult);
}

Awaitable<proto::EnumValue> GlobalSettingController::calibrationStart() {
  co_return co_await base_.sendProtocol(gp::GFSCalibration("Open"), gp::GFSCalibrationResult);
}
Awaitable<proto::EnumValue> GlobalSettingController::calibrationEnd() {
  co_return co_await base_.sendProtocol(gp::GFSCalibration("Close"), gp::GFSCalibrationResult);
}

Awaitable<proto::AxisList> GlobalSettingController::getAxisList() {
  co_return co_await base_.sendProtocol(gp::GFSAxisLibQuery("All"), gp::GFSAxisLibQueryAllResult);
}
Awaitable<int> GlobalSettingController::getCurrentAxis() {
  co_return co_await base_.sendProtocol(gp::GFSAxisLibQuery("All"), gp::GFSAxisLibQueryCurrentResult);
}
Awaitable<proto::Bytes> GlobalSettingController::setDefaultAxis(int id) {
  co_return co_await base_.sendProtocol(gp::GFSDefaultAxisSet(id), proto::toBytes);
}
Awaitable<proto::Bytes> GlobalSettingController::getDefaultAxis() {
  co_return co_await base_.sendProtocol(gp::GFSDefaultAxisGet(), proto::toBytes);
}

Awaitable<proto::MacroSpaceInfo> GlobalSettingController::getMacroSpaceInfo() {
  co_return co_await base_.sendProtocol(gp::GFSMacroSpaceInfoGet(), gp::GFSMacroSpaceInfoGetResult);
}
Awaitable<double> GlobalSettingController::getRtPrecision() {
  co_return co_await base_.sendProtocol(gp::GFSRtPrecisionGet(), gp::GFSRtPrecisionGetResult);
}
Awaitable<proto::LightingAreas> GlobalSettingController::getLightingArea() {
  co_return co_await base_.sendProtocol(gp::GFSLightingAreaQuery(), gp::GFSLightingAreaQueryResult);
}
Awaitable<int> GlobalSettingController::getDoubleLighting() {
  co_return co_await base_.sendProtocol(gp::GFSDoubleLightingQuery(), gp::GFSDoubleLightingResult);
}
Awaitable<int> GlobalSettingController::getSpecialLighting() {
  co_return co_await base_.sendProtocol(gp::GFSSpecialLightingQuery(), gp::GFSSpecialLightingResult);
}
Awaitable<int> GlobalSettingController::getLightingSleepTime() {
  co_return co_await base_.sendProtocol(gp::GFSLightingSleepTimeGet(), gp::GFSLightingSleepTimeResult);
}
Awaitable<int> GlobalSettingController::setLightingSleepTime(int minutes) {
  co_return co_await base_.sendProtocol(gp::GFSLightingSleepTimeSet(minutes), gp::GFSLightingSleepTimeResult);
}

Awaitable<proto::ShellColor> GlobalSettingController::getDeviceShellColor() {
  co_return co_await base_.sendProtocol(gp::getDeviceShellColor("Read"), gp::getDeviceShellColorData);
}
Awaitable<proto::ShellColor> GlobalSettingController::setDeviceShellColor(proto::ShellColor colour) {
  co_return co_await base_.sendProtocol(gp::setDeviceShellColor("Write", colour), gp::setDeviceShellColorData);
}

Awaitable<bool> GlobalSettingController::getShakeOptimizationSwitch() {
  co_return co_await base_.sendProtocol(gp::shakeOptimizationGet(), gp::shakeOptimizationResult);
}
Awaitable<bool> GlobalSettingController::setShakeOptimizationSwitch(bool on) {
  co_return co_await base_.sendProtocol(gp::shakeOptimizationSet(on), gp::shakeOptimizationResult);
}

void GlobalSettingController::registerOperations(OperationRegistry& r) {
  using C = GlobalSettingController;
  constexpr const char* kEnum = "{key, value}";
  constexpr const char* kList = "{total, list}";
  constexpr const char* kBytes = "reply bytes[64]";

  addOperation(r, *this, "GFSRestore", "(scope: RestoreScope name)", kEnum, [](C& c, json a, Operation op) -> Awaitable<json> {
    const std::string scope = memberArg<proto::RestoreScope>(a, 0, op);
    co_return proto::toJson(co_await c.GFSRestore(scope));
  });
  addOperation(r, *this, "GFSParamSave", "(scope: SaveScope name)", kEnum, [](C& c, json a, Operation op) -> Awaitable<json> {
    const std::string scope = memberArg<proto::SaveScope>(a, 0, op);
    co_return proto::toJson(co_await c.GFSParamSave(scope));
  });

  addOperation(r, *this, "getSystemTypeList", "()", kList, [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getSystemTypeList());
  });
  addOperation(r, *this, "getSystemType", "()", kEnum, [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getSystemType());
  });
  addOperation(r, *this, "setSystemType", "(mode: \"WIN\" | \"MAC\")", kEnum, [](C& c, json a, Operation op) -> Awaitable<json> {
    const std::string os = memberArg<proto::OsMode>(a, 0, op);
    co_return proto::toJson(co_await c.setSystemType(os));
  });

  addOperation(r, *this, "getRateOfReturnList", "()", "{total, list, options: [{label, value, key}]}",
      [](C& c, json, Operation) -> Awaitable<json> {
        const proto::NameList rates = co_await c.getRateOfReturnList();
        json out = proto::toJson(rates);
        out["options"] = proto::toJson(proto::rateOptions(rates));
        co_return out;
      });
  addOperation(r, *this, "getRateOfReturn", "()", kEnum, [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getRateOfReturn());
  });
  addOperation(r, *this, "setRateOfReturn", "(rate: ReportRate name, e.g. \"R1KHz\")", kEnum,
      [](C& c, json a, Operation op) -> Awaitable<json> {
        const std::string rate = memberArg<proto::ReportRate>(a, 0, op);
        co_return proto::toJson(co_await c.setRateOfReturn(rate));
      });

  addOperation(r, *this, "getConfigList", "()", kList, [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getConfigList());
  });
  addOperation(r, *this, "getConfig", "()", kEnum, [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getConfig());
  });
  addOperation(r, *this, "setConfig", "(slot: \"Config1\"-\"Config4\" | 0-3)", kEnum, [](C& c, json a, Operation op) -> Awaitable<json> {
    const std::string slot = memberArg<proto::ConfigSlot>(a, 0, op);
    co_return proto::toJson(co_await c.setConfig(slot));
  });
  addOperation(r, *this, "getConfigName", "(slot: 0-3 | \"Config1\"-\"Config4\")", "string",
      [](C& c, json a, Operation op) -> Awaitable<json> {
        const int index = slotIndexArg(a, 0, op);
        co_return co_await c.getConfigName(index);
      });
  addOperation(r, *this, "setConfigName", "(slot: 0-3 | \"Config1\"-\"Config4\", name: string)", kBytes,
      [](C& c, json a, Operation op) -> Awaitable<json> {
        const int index = slotIndexArg(a, 0, op);
        const std::string name = argAt<std::string>(a, 1, op);
        co_return co_await c.setConfigName(index, name);
      });

  addOperation(r, *this, "calibrationStart", "()", kEnum, [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.calibrationStart());
  });
  addOperation(r, *this, "calibrationEnd", "()", kEnum, [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.calibrationEnd());
  });

  addOperation(r, *this, "getAxisList", "()", "{total, list: switch id[]}", [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getAxisList());
  });
  addOperation(r, *this, "setDefaultAxis", "(id: 0-255)", kBytes, [](C& c, json a, Operation op) -> Awaitable<json> {
    const int id = intArg(a, 0, op, 0, 255);
    co_return co_await c.setDefaultAxis(id);
  });
  addOperation(r, *this, "getDefaultAxis", "()", kBytes, [](C& c, json, Operation) -> Awaitable<json> {
    co_return co_await c.getDefaultAxis();
  });

  addOperation(r, *this, "getMacroSpaceInfo", "()", "{macroCount, macroNumber}", [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getMacroSpaceInfo());
  });
  addOperation(r, *this, "getRtPrecision", "()", "{min} (millimetres)", [](C& c, json, Operation) -> Awaitable<json> {
    const double min = co_await c.getRtPrecision();
    co_return json{{"min", min}};
  });
  addOperation(r, *this, "getLightingArea", "()", "{total, areas: [{index, count, rows, cols}]}",
      [](C& c, json, Operation) -> Awaitable<json> { co_return proto::toJson(co_await c.getLightingArea()); });
  addOperation(r, *this, "getDoubleLighting", "()", "{doubleLighting}", [](C& c, json, Operation) -> Awaitable<json> {
    const int doubleLighting = co_await c.getDoubleLighting();
    co_return json{{"doubleLighting", doubleLighting}};
  });
  addOperation(r, *this, "getSpecialLighting", "()", "{specialLighting: 1 | 3 | 5}", [](C& c, json, Operation) -> Awaitable<json> {
    const int specialLighting = co_await c.getSpecialLighting();
    co_return json{{"specialLighting", specialLighting}};
  });
  addOperation(r, *this, "getLightingSleepTime", "()", "minutes", [](C& c, json, Operation) -> Awaitable<json> {
    co_return co_await c.getLightingSleepTime();
  });
  addOperation(r, *this, "setLightingSleepTime", "(minutes: 0-65535, 0 never)", "minutes",
      [](C& c, json a, Operation op) -> Awaitable<json> {
        const int minutes = intArg(a, 0, op, 0, 0xFFFF);
        co_return co_await c.setLightingSleepTime(minutes);
      });

  addOperation(r, *this, "getDeviceShellColor", "()", "{R, G, B}", [](C& c, json, Operation) -> Awaitable<json> {
    co_return proto::toJson(co_await c.getDeviceShellColor());
  });
  addOperation(r, *this, "setDeviceShellColor", "(colour: {R, G, B} | [R, G, B])", "{R, G, B}",
      [](C& c, json a, Operation op) -> Awaitable<json> {
        const proto::ShellColor colour = colourArg(a, 0, op);
        co_return proto::toJson(co_await c.setDeviceShellColor(colour));
      });

  addOperation(r, *this, "getShakeOptimizationSwitch", "()", "{enabled: bool}", [](C& c, json, Operation) -> Awaitable<json> {
    const bool enabled = co_await c.getShakeOptimizationSwitch();
    co_return json{{"enabled", enabled}};
  });
  addOperation(r, *this, "setShakeOptimizationSwitch", "(on: 0 | 1)", "{enabled: bool}",
      [](C& c, json a, Operation op) -> Awaitable<json> {
        const bool on = switchArg(a, 0, op);
        const bool enabled = co_await c.setShakeOptimizationSwitch(on);
        co_return json{{"enabled", enabled}};
      });
}

}  // namespace quorvex::sdk
