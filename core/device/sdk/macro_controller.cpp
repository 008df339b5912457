#include "device/sdk/macro_controller.h"

#include <cmath>
#include <optional>
#include <utility>

#include "util/errors.h"

namespace quorvex::sdk {

namespace mp = proto::macroProtocol;
using nlohmann::json;

namespace {

constexpr int kHoldRepeatFirstMode = 4;

void notify(const ProgressFn& progress, int current, int total, const char* step) {
  if (!progress || total <= 0) return;
  const int percentage = static_cast<int>(std::lround(current * 100.0 / total));
  progress(json{{"current", current}, {"total", total}, {"percentage", percentage}, {"step", step}});
}

[[noreturn]] void badField(const std::string& op, const std::string& why) { throw DeviceError(op + ": " + why); }

// Field `name` of the record as an integer; `fallback` when absent, a failure when required.
int intField(const json& record, const char* name, const std::string& op, std::optional<int> fallback = {}) {
  if (!record.is_object()) badField(op, "expects a record, got " + std::string(record.type_name()));
  if (!record.contains(name) || record[name].is_null()) {
    if (!fallback) badField(op, std::string("missing ") + name);
    return *fallback;
  }
  const json& v = record[name];
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (!v.is_number_integer()) badField(op, std::string(name) + " must be an integer");
  return v.get<int>();
}

// A macro id given alone or as {macroId}.
int macroIdOf(const json& arg, const std::string& op) {
  return arg.is_object() ? intField(arg, "macroId", op) : intField(json{{"macroId", arg}}, "macroId", op);
}

std::vector<proto::MacroEvent> actionsOf(const json& record, const std::string& op) {
  if (!record.contains("actions") || !record["actions"].is_array()) badField(op, "actions must be a list of events");
  std::vector<proto::MacroEvent> out;
  for (const json& e : record["actions"]) out.push_back(proto::macroEventFromJson(e));
  return out;
}

using Handler = std::function<Awaitable<json>(const json& arg, const ProgressFn& progress)>;

// Every operation of the group takes one argument, absent for none.
void addOperation(OperationRegistry& registry, const char* name, const char* args, const char* result,
                  Handler handler, bool reportsProgress = false) {
  registry.add({name, args, result,
                [handler = std::move(handler)](const json& callArgs, ProgressFn progress) -> Awaitable<json> {
                  const json arg = callArgs.is_array() && !callArgs.empty() ? callArgs[0] : json();
                  co_return co_await handler(arg, progress);
                },
                reportsProgress});
}

}  // namespace

Awaitable<proto::MacroModeRecord> MacroController::getMacroMode(int macroId) {
  co_return co_await base_.sendProtocol(mp::macroMode(macroId), mp::macroModeRecData);
}

Awaitable<proto::MacroModeRecord> MacroController::setMacroMode(proto::MacroModeRecord record) {
  co_return co_await base_.sendProtocol(mp::setMacroMode(record), mp::macroModeRecData);
}

Awaitable<proto::MacroPage> MacroController::getMacroData(int macroId, int offset) {
  co_return co_await base_.sendProtocol(mp::macroData(macroId, offset), mp::macroRecData);
}

Awaitable<proto::MacroPage> MacroController::setMacroData(int macroId, int offset,
                                                          std::vector<proto::MacroEvent> actions) {
  hid::OutReport report = mp::setMacroData(macroId, offset, actions);
  co_return co_await base_.sendProtocol(std::move(report), mp::macroRecData);
}

Awaitable<AllMacros> MacroController::getMacroAllData(int macroCount, ProgressFn progress) {
  const int count = macroCount > 0 ? macroCount : kDefaultMacroCount;
  AllMacros all;
  int total = 0;
  // Mode records first, then pages: the order in which the wire would carry them anyway.
  for (int id = 0; id < count; ++id) {
    MacroEntry entry;
    entry.record = co_await getMacroMode(id);
    total += proto::macroPageCount(static_cast<std::size_t>(entry.record.actNum));
    all.currentMacroNum += entry.record.actNum;
    all.macroData.push_back(std::move(entry));
  }
  int done = 0;
  for (MacroEntry& entry : all.macroData) {
    const int pages = proto::macroPageCount(static_cast<std::size_t>(entry.record.actNum));
    for (int page = 0; page < pages; ++page) {
      const proto::MacroPage read = co_await getMacroData(entry.record.macroId, page);
      entry.data.insert(entry.data.end(), read.macros.begin(), read.macros.end());
      notify(progress, ++done, total, "read");
    }
  }
  co_return all;
}

Awaitable<proto::MacroModeRecord> MacroController::setMacroAllData(MacroWrite macro, ProgressFn progress) {
  const int repNum = macro.mode >= kHoldRepeatFirstMode ? proto::kMacroHoldRepeat : macro.repNum;
  const proto::MacroModeRecord record{macro.macroId, true, static_cast<int>(macro.actions.size()), repNum, macro.mode};
  const proto::MacroModeRecord written = co_await setMacroMode(record);
  const int pages = proto::macroPageCount(macro.actions.size());
  std::optional<DeviceError> refused;
  for (int page = 0; page < pages; ++page) {
    const auto from = macro.actions.begin() + page * static_cast<std::ptrdiff_t>(proto::kMacroEventsPerPage);
    const auto to = page + 1 == pages ? macro.actions.end() : from + proto::kMacroEventsPerPage;
    std::optional<hid::OutReport> report;
    try {
      report = mp::setMacroData(macro.macroId, page, std::vector<proto::MacroEvent>(from, to));
    } catch (const DeviceError& e) {
      if (!refused) refused = e;
    }
    if (report) {
      hid::OutReport send = *report;
      co_await base_.sendProtocol(std::move(send), mp::macroRecData);
    }
    notify(progress, page + 1, pages, "write");
  }
  if (refused) throw *refused;
  co_return written;
}

json toJson(const AllMacros& all) {
  json list = json::array();
  for (const MacroEntry& m : all.macroData) {
    json entry = proto::toJson(m.record);
    entry["name"] = m.name();
    json events = json::array();
    for (const proto::MacroEvent& e : m.data) events.push_back(proto::toJson(e));
    entry["data"] = std::move(events);
    list.push_back(std::move(entry));
  }
  return {{"macroData", std::move(list)}, {"currentMacroNum", all.currentMacroNum}};
}

void MacroController::registerOperations(OperationRegistry& registry) {
  registerSingleOperations(registry);
  registerWholeMacroOperations(registry);
}

void MacroController::registerSingleOperations(OperationRegistry& registry) {
  addOperation(registry, "getMacroMode", "(macroId | {macroId})", "{macroId, valid, actNum, repNum, mode}",
               [this](const json& arg, const ProgressFn&) -> Awaitable<json> {
                 const int macroId = macroIdOf(arg, "getMacroMode");
                 const auto record = co_await getMacroMode(macroId);
                 co_return proto::toJson(record);
               });
  addOperation(registry, "setMacroMode", "({macroId, mode, actNum, repNum, valid})",
               "{macroId, valid, actNum, repNum, mode}", [this](const json& arg, const ProgressFn&) -> Awaitable<json> {
                 const std::string op = "setMacroMode";
                 const proto::MacroModeRecord record{intField(arg, "macroId", op), intField(arg, "valid", op, 1) == 1,
                                                     intField(arg, "actNum", op), intField(arg, "repNum", op),
                                                     intField(arg, "mode", op)};
                 const auto reply = co_await setMacroMode(record);
                 co_return proto::toJson(reply);
               });
  addOperation(registry, "getMacroData", "({macroId, offset})", "{macroId, offset, macros: 15 events}",
               [this](const json& arg, const ProgressFn&) -> Awaitable<json> {
                 const std::string op = "getMacroData";
                 const int macroId = intField(arg, "macroId", op);
                 const int offset = intField(arg, "offset", op);
                 const auto page = co_await getMacroData(macroId, offset);
                 co_return proto::toJson(page);
               });
  addOperation(registry, "setMacroData", "({macroId, offset, actions: up to 15 {status, delay, keyCode}})",
               "{macroId, offset, macros: 15 events}", [this](const json& arg, const ProgressFn&) -> Awaitable<json> {
                 const std::string op = "setMacroData";
                 std::vector<proto::MacroEvent> actions = actionsOf(arg, op);
                 const int macroId = intField(arg, "macroId", op);
                 const int offset = intField(arg, "offset", op);
                 const auto page = co_await setMacroData(macroId, offset, std::move(actions));
                 co_return proto::toJson(page);
               });
}

void MacroController::registerWholeMacroOperations(OperationRegistry& registry) {
  addOperation(registry, "getMacroAllData", "(macroCount?: number, 16 when absent or 0)",
               "{macroData: [{name, macroId, valid, actNum, repNum, mode, data}], currentMacroNum}",
               [this](const json& arg, const ProgressFn& progress) -> Awaitable<json> {
                 const int count = arg.is_null() ? 0 : intField(json{{"macroCount", arg}}, "macroCount", "getMacroAllData");
                 ProgressFn onPage = progress;
                 const AllMacros all = co_await getMacroAllData(count, std::move(onPage));
                 co_return toJson(all);
               },
               true);
  addOperation(registry, "setMacroAllData", "({macroId, mode?, repNum?, actions: [{status, delay, keyCode}]})",
               "{macroId, valid, actNum, repNum, mode}", [this](const json& arg, const ProgressFn& progress) -> Awaitable<json> {
                 const std::string op = "setMacroAllData";
                 MacroWrite macro{intField(arg, "macroId", op), intField(arg, "mode", op, 0), intField(arg, "repNum", op, 1),
                                  actionsOf(arg, op)};
                 ProgressFn onPage = progress;
                 const auto record = co_await setMacroAllData(std::move(macro), std::move(onPage));
                 co_return proto::toJson(record);
               },
               true);
}

}  // namespace quorvex::sdk
