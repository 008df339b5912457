/*
 * Linear searches through the enumeration tables. The first match wins, so of two members sharing
 * a value the earlier one gives the name, and a miss yields an empty result, not an exception.
 */
#include "device/protocol/enums.h"

namespace quorvex::proto {

std::optional<std::string_view> enumName(const EnumTable& table, int value) {
  for (const auto& m : table.members) {
    if (m.value == value) return m.name;
  }
  return std::nullopt;
}

std::optional<int> enumValue(const EnumTable& table, std::string_view name) {
  for (const auto& m : table.members) {
    if (m.name == name) return m.value;
  }
  return std::nullopt;
}

const EnumTable* findEnumTable(std::string_view name) {
  for (const EnumTable* t : kAllEnumTables) {
    if (t->name == name) return t;
  }
  return nullptr;
}

}  // namespace quorvex::proto
