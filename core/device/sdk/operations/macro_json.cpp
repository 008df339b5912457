/*
 * Turns macro events, mode records and event pages into JSON objects, field for field; a page
 * converts its events one at a time, in their stored order, and yields an empty array when it has
 * none.
 */
#include "device/sdk/operations/macro_json.h"

#include <utility>

namespace quorvex::proto {

nlohmann::json toJson(const MacroEvent& e) {
  return {{"status", e.status}, {"delay", e.delay}, {"keyCode", e.keyCode}};
}

nlohmann::json toJson(const MacroModeRecord& m) {
  return {{"macroId", m.macroId}, {"valid", m.valid}, {"actNum", m.actNum}, {"repNum", m.repNum}, {"mode", m.mode}};
}

nlohmann::json toJson(const MacroPage& page) {
  nlohmann::json events = nlohmann::json::array();
  for (const MacroEvent& e : page.macros) events.push_back(toJson(e));
  return {{"macroId", page.macroId}, {"offset", page.offset}, {"macros", std::move(events)}};
}

}  // namespace quorvex::proto
