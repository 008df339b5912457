#pragma once
// The one record argument of an operation call, read field by field. A missing or mistyped field
// fails with a DeviceError naming the operation and its argument shape.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

class RecordArgs {
 public:
  RecordArgs(const OperationRegistry& registry, const char* name, const nlohmann::json& args);

  // An integer as the report bytes will hold it (a fraction is cut off).
  std::int64_t integer(const char* field) const;
  // The same, 0 when the field is missing or null.
  std::int64_t integerOr0(const char* field) const;
  std::vector<std::uint32_t> integers(const char* field) const;
  double number(const char* field) const;
  double numberOr0(const char* field) const;
  // An OS mode as 0 / 1 or as its member name ("WIN", "MAC").
  int osMode(const char* field) const;

 private:
  const nlohmann::json& get(const char* field) const;
  const nlohmann::json* find(const char* field) const;  // null when missing or null
  double toNumber(const nlohmann::json& v, const char* field) const;
  std::int64_t toInteger(const nlohmann::json& v, const char* field) const;

  const Operation& op_;
  nlohmann::json record_;
};

// Registers an operation whose body is a coroutine lambda without captures taking the controller,
// the arguments and the operation (for argument errors): a suspended call then owns everything it
// uses, and the body stays valid for as long as the registry.
template <class Controller, class Body>
void addOperation(OperationRegistry& registry, Controller& c, const char* name, const char* args,
                  const char* result, Body body) {
  Operation op{name, args, result, {}};
  registry.add({name, args, result, [&c, body, op](const nlohmann::json& a, ProgressFn) { return body(c, a, op); }});
}

}  // namespace quorvex::sdk
