/*
 * Reads the single record argument of an operation field by field and converts each value to the
 * type the caller asks for. Readers of required fields go through get, those with a default of 0
 * through find, and both end in toNumber or toInteger. Failures go to badArguments together with
 * the operation, so op_ has to be set before anything is read.
 */
#include "device/sdk/record_args.h"

#include <cmath>
#include <string>

#include "device/protocol/enums.h"

namespace quorvex::sdk {

// The name must already be registered, as the lookup result is dereferenced unchecked. op_ refers
// into the registry, which must outlive this object, and is declared before record_ because
// reading the argument uses it.
RecordArgs::RecordArgs(const OperationRegistry& registry, const char* name, const nlohmann::json& args)
    : op_(*registry.find(name)), record_(argAt<nlohmann::json>(args, 0, op_)) {
  if (!record_.is_object()) badArguments(op_, 0, "is not a record");
}

const nlohmann::json& RecordArgs::get(const char* field) const {
  const auto it = record_.find(field);
  // Only an absent key fails here. A field that is present but null is returned, and the
  // conversion then rejects it.
  if (it == record_.end()) badArguments(op_, 0, std::string("has no field ") + field);
  return *it;
}

const nlohmann::json* RecordArgs::find(const char* field) const {
  const auto it = record_.find(field);
  // Treats null like a missing field, so {"axis": null} and {} both read as 0 in the Or0 methods.
  return it == record_.end() || it->is_null() ? nullptr : &*it;
}

std::int64_t RecordArgs::integer(const char* field) const { return toInteger(get(field), field); }

std::int64_t RecordArgs::integerOr0(const char* field) const {
  const auto* v = find(field);
  return v ? toInteger(*v, field) : 0;
}

std::vector<std::uint32_t> RecordArgs::integers(const char* field) const {
  const nlohmann::json& list = get(field);
  if (!list.is_array()) badArguments(op_, 0, std::string("field ") + field + " is not a list");
  std::vector<std::uint32_t> out;
  // One unusable element fails the whole list, while an empty list gives an empty vector. The cast
  // keeps the low 32 bits, so -1 becomes 4294967295.
  for (const auto& v : list) out.push_back(static_cast<std::uint32_t>(toInteger(v, field)));
  return out;
}

double RecordArgs::number(const char* field) const { return toNumber(get(field), field); }

double RecordArgs::numberOr0(const char* field) const {
  const auto* v = find(field);
  return v ? toNumber(*v, field) : 0;
}

int RecordArgs::osMode(const char* field) const {
  const nlohmann::json& v = get(field);
  // A value that is not a string is read as an integer and returned without a look-up in the mode
  // table.
  if (!v.is_string()) return static_cast<int>(toInteger(v, field));
  const auto value = proto::enumValue(proto::OsModeTable, v.get<std::string>());
  if (!value) badArguments(op_, 0, std::string("field ") + field + " names no OS mode");
  return *value;
}

double RecordArgs::toNumber(const nlohmann::json& v, const char* field) const {
  if (v.is_number() || v.is_boolean()) {
    const double d = v.get<double>();
    // NaN and infinity drop through to the error below.
    if (std::isfinite(d)) return d;
  }
  badArguments(op_, 0, std::string("field ") + field + " is not a usable number");
}

std::int64_t RecordArgs::toInteger(const nlohmann::json& v, const char* field) const {
  // Integers skip the detour through double, which would round 9007199254740993 to
  // 9007199254740992.
  if (v.is_number_integer() || v.is_boolean()) return v.get<std::int64_t>();
  const double d = toNumber(v, field);
  // The limit lies just below 2^63, about 9.22e18, beyond which the cast would be undefined.
  // Within it the fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (std::fabs(d) >= 9.0e18) badArguments(op_, 0, std::string("field ") + field + " is not a usable number");
  return static_cast<std::int64_t>(d);
}

}  // namespace quorvex::sdk
