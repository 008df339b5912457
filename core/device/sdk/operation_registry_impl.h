/*
 * Reads one positional argument as a C++ type and turns a missing or mistyped one into a
 * badArguments() failure.
 */
#pragma once
#include "util/errors.h"

namespace quorvex::sdk {

[[noreturn]] void badArguments(const Operation& op, std::size_t index, const std::string& why);

template <class T>
T argAt(const nlohmann::json& args, std::size_t i, const Operation& op) {
  if (!args.is_array() || i >= args.size()) badArguments(op, i, "missing");
  try {
    return args[i].get<T>();
  } catch (const nlohmann::json::exception&) {
    badArguments(op, i, "wrong type " + std::string(args[i].type_name()));
  }
}

// With a fallback, null counts as not given; a present value of the wrong type still fails.
template <class T>
T argAt(const nlohmann::json& args, std::size_t i, const Operation& op, T fallback) {
  if (!args.is_array() || i >= args.size() || args[i].is_null()) return fallback;
  return argAt<T>(args, i, op);
}

}  // namespace quorvex::sdk
