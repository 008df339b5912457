/*
 * Turns key layout records into JSON objects whose keys match the field names, with the nested
 * style list converted entry by entry.
 */
#include "device/sdk/operations/key_json.h"

namespace quorvex::proto {

nlohmann::json toJson(const KeyStyle& s) {
  return {{"row", s.row}, {"col", s.col}, {"ratio", s.ratio}, {"type", s.type}};
}

nlohmann::json toJson(const KeyLayoutStyle& s) {
  // Starts as an array because a default JSON value is null; a row without styles then gives an
  // empty list.
  nlohmann::json list = nlohmann::json::array();
  for (const KeyStyle& k : s.keyLayoutStyle) list.push_back(toJson(k));
  return {{"keyLayoutStyle", list}};
}

nlohmann::json toJson(const KeyLayoutRow& r) {
  return {{"layer", r.layer}, {"row", r.row}, {"keyboardLayout", r.keyboardLayout}};
}

nlohmann::json toJson(const KeyCodeEntry& e) {
  return {{"layer", e.layer}, {"row", e.row}, {"col", e.col}, {"keycode", e.keycode}};
}

nlohmann::json toJson(const DefaultKeyLayoutRow& r) {
  return {{"system", r.system}, {"fn", r.fn}, {"row", r.row}, {"keyCodes", r.keyCodes}};
}

}  // namespace quorvex::proto
