/*
 * Publishes the global settings controller as named operations. A call's lambda reads its
 * arguments with helpers such as member() and colourOf(), which throw on bad input before the
 * controller is called. The controller's awaitable then goes to jsonOf() or fieldOf(), which
 * awaits it and shapes the JSON; rateListOf() makes its own controller call. The controller is
 * captured by reference, so it must outlive the registry's use.
 */
#include "device/sdk/operations/global_setting_operations.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "device/protocol/enums.h"
#include "device/sdk/operations/args.h"

namespace quorvex::sdk {

using nlohmann::json;
using C = GlobalSettingController;

namespace {

// A member of E given by name or by number.
template <class E>
E member(const Arg& a) {
  // The enum type picks the table. Arg::member() refuses a number without a name in it, so the
  // cast yields a listed member.
  return static_cast<E>(a.member(proto::EnumTraits<E>::table));
}

// A profile by index 0-3 or by slot name.
int slotIndex(const Arg& a) { return a.member(proto::ConfigSlotTable); }

// true / false or 0 / 1.
bool switchOn(const Arg& a) {
  // integer() turns true and false into 1 and 0, so one test covers both forms; 2 is refused.
  const std::int64_t v = a.integer();
  if (v != 0 && v != 1) a.fail("must be 0 or 1");
  return v == 1;
}

// {R, G, B} or [R, G, B], each 0-255.
proto::ShellColor colourOf(const Arg& a) {
  std::array<std::int64_t, 3> rgb{};
  if (a.isList()) {
    const std::vector<Arg> items = a.items();
    // Without this check items[k] could read past the end. Items after the third are ignored: [10,
    // 20, 30, 40] gives R 10, G 20 and B 30.
    if (items.size() < rgb.size()) a.fail("needs R, G and B of 0-255");
    for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = items[k].wholeIn(0, 255);
  } else {
    if (!a.isRecord()) a.fail("needs R, G and B of 0-255");
    // A brace list is evaluated left to right, so when several fields are bad, R is reported
    // before G and G before B.
    rgb = {a.field("R").wholeIn(0, 255), a.field("G").wholeIn(0, 255), a.field("B").wholeIn(0, 255)};
  }
  return {static_cast<int>(rgb[0]), static_cast<int>(rgb[1]), static_cast<int>(rgb[2])};
}

// Free coroutines: a suspended call owns everything it uses (the controller's own coroutine
// holds its arguments by value).
template <class T>
Awaitable<json> jsonOf(Awaitable<T> read) {
  // The branch not taken is dropped at compile time, so the types handled here need no
  // proto::toJson() overload. bool counts as arithmetic and becomes a JSON boolean.
  if constexpr (std::is_same_v<T, proto::Bytes> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    co_return json(co_await std::move(read));
  } else {
    co_return proto::toJson(co_await std::move(read));
  }
}

// {field: value}
template <class T>
Awaitable<json> fieldOf(const char* field, Awaitable<T> read) {
  // The field name is a bare pointer kept across this suspension, so it must point to text that
  // lives on, such as the string literals passed below.
  const T value = co_await std::move(read);
  co_return json{{field, value}};
}

Awaitable<json> rateListOf(C& c) {
  const proto::NameList rates = co_await c.getRateOfReturnList();
  json out = proto::toJson(rates);
  // The options are derived from the list just received, so both parts of the result describe the
  // same reply and no second request is made.
  out["options"] = proto::toJson(proto::rateOptions(rates));
  co_return out;
}

// An operation without arguments whose result is the controller's record as JSON.
template <class T>
void addRead(OperationRegistry& r, C& c, const char* name, const char* result, Awaitable<T> (C::*read)()) {
  // The member pointer is copied into the lambda, and the controller method runs when the
  // operation is called, not at registration. T is deduced from that pointer and selects the
  // branch in jsonOf().
  addOperation(r, name, "()", result, [&c, read](Args, ProgressFn) { return jsonOf((c.*read)()); });
}

// These texts describe results to front ends; nothing here checks the returned JSON against them,
// so they must be kept in step by hand.
constexpr const char* kEnum = "{key, value}";
constexpr const char* kList = "{total, list}";
constexpr const char* kBytes = "reply bytes[64]";

void registerSettings(OperationRegistry& r, C& c) {
  addOperation(r, "GFSRestore", "(scope: RestoreScope name)", kEnum, [&c](Args args, ProgressFn) {
    // Restoring and saving use separate scope enums, so a scope is looked up only in the table of
    // its own operation.
    return jsonOf(c.GFSRestore(member<proto::RestoreScope>(args.at(0))));
  });
  addOperation(r, "GFSParamSave", "(scope: SaveScope name)", kEnum, [&c](Args args, ProgressFn) {
    return jsonOf(c.GFSParamSave(member<proto::SaveScope>(args.at(0))));
  });

  addRead(r, c, "getSystemTypeList", kList, &C::getSystemTypeList);
  addRead(r, c, "getSystemType", kEnum, &C::getSystemType);
  addOperation(r, "setSystemType", "(mode: \"WIN\" | \"MAC\")", kEnum, [&c](Args args, ProgressFn) {
    return jsonOf(c.setSystemType(member<proto::OsMode>(args.at(0))));
  });

  // Not registered through addRead(), because the result carries an options list that the plain
  // record lacks.
  addOperation(r, "getRateOfReturnList", "()", "{total, list, options: [{label, value, key}]}",
               [&c](Args, ProgressFn) { return rateListOf(c); });
  addRead(r, c, "getRateOfReturn", kEnum, &C::getRateOfReturn);
  addOperation(r, "setRateOfReturn", "(rate: ReportRate name, e.g. \"R1KHz\")", kEnum, [&c](Args args, ProgressFn) {
    return jsonOf(c.setRateOfReturn(member<proto::ReportRate>(args.at(0))));
  });
}

void registerProfiles(OperationRegistry& r, C& c) {
  addRead(r, c, "getConfigList", kList, &C::getConfigList);
  addRead(r, c, "getConfig", kEnum, &C::getConfig);
  addOperation(r, "setConfig", "(slot: \"Config1\"-\"Config4\" | 0-3)", kEnum, [&c](Args args, ProgressFn) {
    return jsonOf(c.setConfig(member<proto::ConfigSlot>(args.at(0))));
  });
  addOperation(r, "getConfigName", "(slot: 0-3 | \"Config1\"-\"Config4\")", "string", [&c](Args args, ProgressFn) {
    // The controller takes a plain index here where setConfig() takes the enum. slotIndex() still
    // checks against the slot table, so a name and its number lead to the same slot.
    return jsonOf(c.getConfigName(slotIndex(args.at(0))));
  });
  addOperation(r, "setConfigName", "(slot: 0-3 | \"Config1\"-\"Config4\", name: string)", kBytes,
               [&c](Args args, ProgressFn) {
                 // Read in its own statement because C++ leaves the evaluation order of function
                 // arguments open; this way a bad slot is reported before a bad name.
                 const int index = slotIndex(args.at(0));
                 return jsonOf(c.setConfigName(index, args.at(1).text()));
               });
}

void registerSwitchesAndLighting(OperationRegistry& r, C& c) {
  addRead(r, c, "calibrationStart", kEnum, &C::calibrationStart);
  addRead(r, c, "calibrationEnd", kEnum, &C::calibrationEnd);

  addRead(r, c, "getAxisList", "{total, list: switch id[]}", &C::getAxisList);
  addOperation(r, "setDefaultAxis", "(id: 0-255)", kBytes, [&c](Args args, ProgressFn) {
    // wholeIn() refuses 12.5 and 256 instead of cutting or wrapping them, so the id sent is
    // exactly the one given.
    return jsonOf(c.setDefaultAxis(static_cast<int>(args.at(0).wholeIn(0, 255))));
  });
  addRead(r, c, "getDefaultAxis", kBytes, &C::getDefaultAxis);

  addRead(r, c, "getMacroSpaceInfo", "{macroCount, macroNumber}", &C::getMacroSpaceInfo);
  // The result is a single value rather than a record, so fieldOf() puts it under a key.
  addOperation(r, "getRtPrecision", "()", "{min} (millimetres)",
               [&c](Args, ProgressFn) { return fieldOf("min", c.getRtPrecision()); });
  addRead(r, c, "getLightingArea", "{total, areas: [{index, count, rows, cols}]}", &C::getLightingArea);
  addOperation(r, "getDoubleLighting", "()", "{doubleLighting}",
               [&c](Args, ProgressFn) { return fieldOf("doubleLighting", c.getDoubleLighting()); });
  addOperation(r, "getSpecialLighting", "()", "{specialLighting: 1 | 3 | 5}",
               [&c](Args, ProgressFn) { return fieldOf("specialLighting", c.getSpecialLighting()); });
  addRead(r, c, "getLightingSleepTime", "minutes", &C::getLightingSleepTime);
  addOperation(r, "setLightingSleepTime", "(minutes: 0-65535, 0 never)", "minutes", [&c](Args args, ProgressFn) {
    // 0xFFFF is the documented 65535, so the cast to int loses nothing. A fraction such as 1.5
    // minutes is refused, not rounded.
    return jsonOf(c.setLightingSleepTime(static_cast<int>(args.at(0).wholeIn(0, 0xFFFF))));
  });

  addRead(r, c, "getDeviceShellColor", "{R, G, B}", &C::getDeviceShellColor);
  addOperation(r, "setDeviceShellColor", "(colour: {R, G, B} | [R, G, B])", "{R, G, B}", [&c](Args args, ProgressFn) {
    // colourOf() builds a separate colour value before the controller is called, so nothing later
    // depends on the caller's JSON.
    return jsonOf(c.setDeviceShellColor(colourOf(args.at(0))));
  });

  addOperation(r, "getShakeOptimizationSwitch", "()", "{enabled: bool}",
               [&c](Args, ProgressFn) { return fieldOf("enabled", c.getShakeOptimizationSwitch()); });
  addOperation(r, "setShakeOptimizationSwitch", "(on: 0 | 1)", "{enabled: bool}", [&c](Args args, ProgressFn) {
    // The enabled field holds what the controller returns, not the argument that was passed in.
    return fieldOf("enabled", c.setShakeOptimizationSwitch(switchOn(args.at(0))));
  });
}

}  // namespace

// The order of these calls sets the registration order, and with it the order in which
// describeOperations() lists the operations.
void registerGlobalSettingOperations(OperationRegistry& registry, GlobalSettingController& controller) {
  registerSettings(registry, controller);
  registerProfiles(registry, controller);
  registerSwitchesAndLighting(registry, controller);
}

}  // namespace quorvex::sdk
