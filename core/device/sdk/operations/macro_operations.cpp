/*
 * Binds the macro controller's calls to operation names. A handler reads its arguments into plain
 * values, then starts a free coroutine that awaits the controller and turns the result into JSON,
 * so an argument is refused before any coroutine is created for the call. The handlers hold the
 * controller by reference, which means it must outlive the registered operations. The two
 * whole-macro transfers also wrap the caller's receiver in a progress sink, and they are the ones
 * registered with a final true.
 */
#include "device/sdk/operations/macro_operations.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "device/sdk/operations/progress_json.h"

namespace quorvex::sdk {

using nlohmann::json;

json toJson(const AllMacros& all) {
  json list = json::array();
  for (const MacroEntry& m : all.macroData) {
    // The mode record's fields stay at the top level of the entry; the name and the events are
    // added beside them.
    json entry = proto::toJson(m.record);
    entry["name"] = m.name();
    json events = json::array();
    for (const proto::MacroEvent& e : m.data) events.push_back(proto::toJson(e));
    entry["data"] = std::move(events);
    list.push_back(std::move(entry));
  }
  return {{"macroData", std::move(list)}, {"currentMacroNum", all.currentMacroNum}};
}

namespace {

// Far beyond any word field, and well inside the range of the wide event fields.
constexpr double kBeyondAnyWord = 1e12;

// Differs from whole() below: a missing field gives 0, and a huge value is clamped instead of
// being refused here.
std::int64_t eventField(const Arg& event, const char* name) {
  const Arg f = event.opt(name);
  if (!f.present()) return 0;
  const double d = f.number();
  // Converting a double outside the 64-bit range would be undefined behaviour, so the size is cut
  // to 1e12 first and the sign kept: 5e20 becomes 1e12 and -5e20 becomes -1e12. Both remain far
  // outside a word, so the clamping cannot turn a bad value into an acceptable one.
  if (std::fabs(d) >= kBeyondAnyWord) return d < 0 ? static_cast<std::int64_t>(-kBeyondAnyWord)
                                                    : static_cast<std::int64_t>(kBeyondAnyWord);
  return f.integer();
}

// The group's numbers are whole: a fraction is refused rather than cut.
int whole(const Arg& f) { return static_cast<int>(f.wholeIn(INT_MIN, INT_MAX)); }
// The fallback stands in for an absent field and nothing else; a present one must still be whole
// and within the range of int.
int wholeOr(const Arg& record, const char* name, int fallback) {
  const Arg f = record.opt(name);
  return f.present() ? whole(f) : fallback;
}

// Keeps the order of the request's list, and an empty list gives an empty vector. The number of
// actions is not limited here.
std::vector<proto::MacroEvent> actionsOf(const Arg& record) {
  std::vector<proto::MacroEvent> out;
  for (const Arg& e : record.field("actions").items()) out.push_back(macroEventFrom(e));
  return out;
}

// The whole-macro transfers have always rounded their percentage to the nearest whole number.
ProgressSink macroProgressTo(ProgressFn receiver) {
  // Without a receiver the sink itself stays empty; a lambda around an empty function would fail
  // at the first step.
  if (!receiver) return {};
  return [receiver = std::move(receiver)](const Progress& p) {
    json record = toJson(p);
    // Overwrites the percentage that toJson has already set, so it must come after that call. A
    // total of 0 counts as finished, which also avoids dividing by zero. Otherwise 1 of 3 gives
    // 33, 2 of 3 gives 67, and a half goes up: 1 of 8 is 12.5 and gives 13.
    record["percentage"] = p.total == 0 ? 100 : std::lround(static_cast<double>(p.current) * 100.0 / static_cast<double>(p.total));
    receiver(record);
  };
}

// Free coroutines: a suspended call owns everything it uses.
Awaitable<json> getMacroMode(MacroController& c, int macroId) { co_return proto::toJson(co_await c.getMacroMode(macroId)); }

Awaitable<json> setMacroMode(MacroController& c, proto::MacroModeRecord record) {
  co_return proto::toJson(co_await c.setMacroMode(record));
}

Awaitable<json> getMacroData(MacroController& c, int macroId, int offset) {
  co_return proto::toJson(co_await c.getMacroData(macroId, offset));
}

Awaitable<json> setMacroData(MacroController& c, int macroId, int offset, std::vector<proto::MacroEvent> actions) {
  co_return proto::toJson(co_await c.setMacroData(macroId, offset, std::move(actions)));
}

Awaitable<json> getMacroAllData(MacroController& c, int count, ProgressSink progress) {
  const AllMacros all = co_await c.getMacroAllData(count, std::move(progress));
  co_return toJson(all);
}

Awaitable<json> setMacroAllData(MacroController& c, MacroWrite macro, ProgressSink progress) {
  co_return proto::toJson(co_await c.setMacroAllData(std::move(macro), std::move(progress)));
}

}  // namespace

proto::MacroEvent macroEventFrom(const Arg& event) {
  proto::MacroEvent e;
  e.status = static_cast<int>(eventField(event, "status"));
  e.delay = eventField(event, "delay");
  e.keyCode = eventField(event, "keyCode");
  return e;
}

proto::MacroModeRecord macroModeWriteOf(const Arg& a) {
  proto::MacroModeRecord record;
  record.macroId = whole(a.field("macroId"));
  // An absent field counts as valid, while a number other than 1, such as 0 or 2, makes the record
  // invalid.
  record.valid = a.integerOr("valid", 1) == 1;  // true reads as 1
  record.actNum = whole(a.field("actNum"));
  record.repNum = whole(a.field("repNum"));
  record.mode = whole(a.field("mode"));
  return record;
}

// The actions are read before the two numbers, so when several fields are bad it is the fault in
// an action that surfaces. Offset and action count are passed on as given.
MacroPageWrite macroPageWriteOf(const Arg& a) {
  MacroPageWrite page;
  page.actions = actionsOf(a);
  page.macroId = whole(a.field("macroId"));
  page.offset = whole(a.field("offset"));
  return page;
}

void registerMacroOperations(OperationRegistry& registry, MacroController& c) {
  addOperation(registry, "getMacroMode", "(macroId | {macroId})", "{macroId, valid, actNum, repNum, mode}",
               [&c](Args args, ProgressFn) {
                 // A bare 3 and {macroId: 3} both select macro 3.
                 const Arg a = args.at(0);
                 return getMacroMode(c, whole(a.isRecord() ? a.field("macroId") : a));
               });
  addOperation(registry, "setMacroMode", "({macroId, mode, actNum, repNum, valid})",
               "{macroId, valid, actNum, repNum, mode}", [&c](Args args, ProgressFn) {
                 return setMacroMode(c, macroModeWriteOf(args.record()));
               });
  addOperation(registry, "getMacroData", "({macroId, offset})", "{macroId, offset, macros: 15 events}",
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 const int macroId = whole(a.field("macroId"));
                 return getMacroData(c, macroId, whole(a.field("offset")));
               });
  addOperation(registry, "setMacroData", "({macroId, offset, actions: up to 15 {status, delay, keyCode}})",
               "{macroId, offset, macros: 15 events}", [&c](Args args, ProgressFn) {
                 MacroPageWrite page = macroPageWriteOf(args.record());
                 // Just the actions are moved out of the page; the two numbers are plain copies,
                 // so the order in which the arguments are evaluated does not matter.
                 return setMacroData(c, page.macroId, page.offset, std::move(page.actions));
               });
  addOperation(
      registry, "getMacroAllData", "(macroCount?: number, 16 when absent or 0)",
      "{macroData: [{name, macroId, valid, actNum, repNum, mode, data}], currentMacroNum}",
      [&c](Args args, ProgressFn progress) {
        const Arg a = args.at(0);
        // An absent count is passed on as 0, which the signature above describes as meaning 16.
        return getMacroAllData(c, a.present() ? whole(a) : 0, macroProgressTo(std::move(progress)));
      },
      true);
  addOperation(
      registry, "setMacroAllData", "({macroId, mode?, repNum?, actions: [{status, delay, keyCode}]})",
      "{macroId, valid, actNum, repNum, mode}",
      [&c](Args args, ProgressFn progress) {
        const Arg a = args.record();
        MacroWrite macro;
        macro.macroId = whole(a.field("macroId"));
        // Mode and repeat number may be left out: {macroId: 2, actions: [...]} is written with
        // mode 0 and repNum 1. The request's valid and actNum, if present, are not read.
        macro.mode = wholeOr(a, "mode", 0);
        macro.repNum = wholeOr(a, "repNum", 1);
        macro.actions = actionsOf(a);
        return setMacroAllData(c, std::move(macro), macroProgressTo(std::move(progress)));
      },
      true);
}

}  // namespace quorvex::sdk
