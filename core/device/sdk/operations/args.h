#pragma once
// The one reader of operation arguments. Every operation gets its arguments as a JSON array; `Args`
// hands out its items as `Arg` values that remember where they sit, so any missing or mistyped
// value fails with one message shape:
//   Invalid arguments for NAME: argument N [field a.b] WHY; expected SHAPE
// An `Arg` points into the caller's JSON: read everything before the operation first suspends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/protocol/enum_table.h"
#include "device/frame/report.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

class Arg {
 public:
  // Missing and null read alike: absent.
  bool present() const { return value_ != nullptr && !value_->is_null(); }
  bool isText() const { return present() && value_->is_string(); }
  bool isNumber() const { return present() && (value_->is_number() || value_->is_boolean()); }
  bool isRecord() const { return present() && value_->is_object(); }
  bool isList() const { return present() && value_->is_array(); }

  // A finite number; true and false read as 1 and 0.
  double number() const;
  // A number as report bytes hold it: a fraction is cut off; beyond ±9e18 is refused.
  std::int64_t integer() const;
  // A number without a fraction, within [min, max].
  std::int64_t wholeIn(std::int64_t min, std::int64_t max) const;
  bool boolean() const;  // true/false or a number (non-zero is true)
  std::string text() const;
  // A member name of `table` or its number; an unknown name or number is refused.
  int member(const proto::EnumTable& table) const;
  // A list of byte values (0-255) or Base64 text.
  proto::Bytes bytes() const;
  std::vector<Arg> items() const;  // a list's items
  // A list of exactly n items.
  std::vector<Arg> items(std::size_t n) const;

  // A field of a record: field() fails when it is missing or null, opt() gives an absent Arg.
  Arg field(const char* name) const;
  Arg opt(const char* name) const;
  std::vector<std::string> fieldNames() const;  // a record's field names, in order

  // Shorthands for the common reads of one field.
  std::int64_t integer(const char* name) const { return field(name).integer(); }
  std::int64_t integerOr(const char* name, std::int64_t fallback) const;
  double number(const char* name) const { return field(name).number(); }
  double numberOr(const char* name, double fallback) const;
  std::string text(const char* name) const { return field(name).text(); }
  std::string textOr(const char* name, std::string fallback) const;
  bool boolean(const char* name) const { return field(name).boolean(); }
  bool booleanOr(const char* name, bool fallback) const;
  std::vector<std::int64_t> integers(const char* name) const;

  // Fails with `why` at this value's place.
  [[noreturn]] void fail(const std::string& why) const;
  // The value itself, for data kept as JSON (settings files, records passed through whole).
  const nlohmann::json& json() const;

 private:
  friend class Args;
  Arg(const Operation& op, std::size_t index, std::string path, const nlohmann::json* value)
      : op_(&op), index_(index), path_(std::move(path)), value_(value) {}
  void requirePresent() const;
  std::string place() const;

  const Operation* op_;
  std::size_t index_;
  std::string path_;  // "" for the argument itself, "a.b" or "a[2]" below it
  const nlohmann::json* value_;
};

class Args {
 public:
  Args(const Operation& op, const nlohmann::json& args);
  // Argument i (0-based); absent when not given.
  Arg at(std::size_t i) const;
  // Argument i, which must be a record.
  Arg record(std::size_t i = 0) const;
  std::size_t size() const { return args_->is_array() ? args_->size() : 0; }
  const Operation& operation() const { return *op_; }

 private:
  const Operation* op_;
  const nlohmann::json* args_;
};

// Adds an operation whose body takes the reader: `body(args, progress)` returns Awaitable<json>.
// The body reads its arguments before its first suspension.
template <class Body>
void addOperation(OperationRegistry& registry, const char* name, const char* argsShape, const char* resultShape,
                  Body body, bool progress = false) {
  registry.add({name, argsShape, resultShape,
                [&registry, body = std::move(body), opName = std::string(name)](const nlohmann::json& callArgs,
                                                                               ProgressFn progressFn) {
                  return body(Args(*registry.find(opName), callArgs), std::move(progressFn));
                },
                progress});
}

}  // namespace quorvex::sdk
