/*
 * Turns input reports into named events. reportKey builds a text key from a report's leading
 * bytes, findEventRow finds the row for that key, and the row's decode function makes the JSON
 * payload. groupHasEvents is a cheap test to make before building a key, and eventKeyForName goes
 * the other way, from an event name to its row's key.
 */
#include "device/sdk/event_table.h"

#include <algorithm>
#include <array>

#include "device/protocol/enums.h"
#include "device/protocol/lighting_protocol.h"
#include "device/sdk/operations/lighting_json.h"

namespace quorvex::sdk {

using proto::at;
using proto::ByteView;

// Built on first use and never changed afterwards, so row pointers handed out by findEventRow stay
// valid.
const std::vector<EventRow>& sdkEventTable() {
  static const std::vector<EventRow> table{
      {"2-3-1", "switchConfig",
       [](ByteView r, std::string_view) {
         // A byte that names no profile slot gives a null `key`, while `value` still carries the
         // raw number.
         auto slot = proto::enumName(proto::ConfigSlotTable, at(r, 3));
         return nlohmann::json{{"key", slot ? nlohmann::json(std::string(*slot)) : nlohmann::json(nullptr)},
                               {"value", at(r, 3)}};
       }},
      {"10-1-1", "customCommand", [](ByteView r, std::string_view) { return nlohmann::json{{"mode", at(r, 3)}}; }},
      {"5-1-*-0", "lightingBase", [](ByteView r, std::string_view lamp) {
         return proto::toJson(proto::lightingBaseData(r, proto::lampNamed(lamp)));
       }},
      {"5-1-*-1", "lightingPalette", [](ByteView r, std::string_view) { return proto::toJson(proto::lightingPaletteData(r)); }},
      {"5-4-*-*", "lightingCustom", [](ByteView r, std::string_view) { return proto::toJson(proto::lightingCustomData(r)); }},
      // Real-time stream notices: the keyboard's buffer is almost empty.
      {"14-10-4", "voiceFlow", [](ByteView, std::string_view) { return nlohmann::json(true); }},
      {"15-6-4", "touchFlow", [](ByteView, std::string_view) { return nlohmann::json(true); }},
  };
  return table;
}

// Indexed by a report's first byte. std::stoi stops at the first "-", so "14-10-4" marks group 14;
// a row's key must therefore begin with a number from 0 to 255, not with "*".
bool groupHasEvents(std::uint8_t group) {
  static const std::array<bool, 256> groups = [] {
    std::array<bool, 256> g{};
    for (const auto& row : sdkEventTable()) g[static_cast<std::size_t>(std::stoi(std::string(row.key)))] = true;
    return g;
  }();
  return groups[group];
}

// Group 5 needs byte 3 to tell its lighting events apart: a report starting 5 1 0 1 gives
// "5-1-0-1", which matches the lightingPalette row "5-1-*-1".
std::string reportKey(ByteView r) {
  std::vector<std::size_t> bytes;
  switch (at(r, 0)) {
    case 5: bytes = {0, 1, 2, 3}; break;
    case 6: bytes = {0, 1, 4}; break;
    default: bytes = {0, 1, 2}; break;
  }
  std::string key;
  for (std::size_t i : bytes) {
    if (!key.empty()) key += '-';
    key += std::to_string(at(r, i));
  }
  return key;
}

namespace {
bool isNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares part by part. "5-1-*-0" matches "5-1-7-0" but not "5-1-7", because both texts must run
// out of parts together.
bool patternMatches(std::string_view pattern, std::string_view key) {
  while (true) {
    const auto pp = pattern.find('-');
    const auto kp = key.find('-');
    const auto p = pattern.substr(0, pp);
    const auto k = key.substr(0, kp);
    if (p == "*" ? !isNumber(k) : p != k) return false;
    // At least one side is on its last part here; the two positions are equal only if both are
    // npos.
    if (pp == std::string_view::npos || kp == std::string_view::npos) return pp == kp;
    pattern.remove_prefix(pp + 1);
    key.remove_prefix(kp + 1);
  }
}
}  // namespace

const EventRow* findEventRow(std::string_view key) {
  const auto& table = sdkEventTable();
  for (const auto& row : table) {
    if (row.key == key) return &row;
  }
  // Rows are tried in table order, so where two patterns could match the same key, the earlier row
  // wins.
  for (const auto& row : table) {
    if (patternMatches(row.key, key)) return &row;
  }
  return nullptr;
}

// For a wildcard row this returns the pattern itself, such as "5-1-*-0" for lightingBase, not the
// key of a particular report.
std::string eventKeyForName(std::string_view name) {
  for (const auto& row : sdkEventTable()) {
    if (row.name == name) return std::string(row.key);
  }
  return std::string(name);
}

}  // namespace quorvex::sdk
