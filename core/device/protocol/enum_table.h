#pragma once
// Name tables for the protocol's enumerations. Builders take and decoders return member names;
// these tables turn names into numbers and back.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvex::proto {

struct EnumMember {
  std::string_view name;
  int value;
};

struct EnumTable {
  std::string_view name;
  std::span<const EnumMember> members;
};

template <class E>
struct EnumTraits;

// The member name with that value, or nothing when no member has it.
std::optional<std::string_view> enumName(const EnumTable& table, int value);
// The value of a member name, or nothing when the enumeration does not know the name.
std::optional<int> enumValue(const EnumTable& table, std::string_view name);
// An enumeration by its name ("ReportRate"), or nullptr.
const EnumTable* findEnumTable(std::string_view name);

template <class E>
std::optional<std::string_view> enumName(int value) {
  return enumName(EnumTraits<E>::table, value);
}
template <class E>
std::string_view enumName(E value) {
  return enumName(EnumTraits<E>::table, static_cast<int>(value)).value_or(std::string_view{});
}
// Byte value of a member name for a report; an unknown name gives 0, as the firmware expects.
template <class E>
std::uint8_t enumByte(std::string_view name) {
  return static_cast<std::uint8_t>(enumValue(EnumTraits<E>::table, name).value_or(0));
}

}  // namespace quorvex::proto
