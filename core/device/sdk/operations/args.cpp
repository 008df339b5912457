/*
 * Turns the JSON arguments of a call into checked C++ values. Args::at() makes an Arg for one
 * position, and opt(), field() and items() make further Args below it, extending the path and
 * pointing into the same JSON, which must therefore outlive them. The typed readers first call
 * requirePresent(), then check the JSON type. They report trouble through fail() or
 * badArguments(), which throws DeviceError with the operation's name, the 1-based position and the
 * expected shape.
 */
#include "device/sdk/operations/args.h"

#include <cmath>

#include "util/bytes_json.h"
#include "util/errors.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

constexpr double kIntegerLimit = 9.0e18;  // keeps the conversion of absurd doubles defined

[[noreturn]] void badArguments(const Operation& op, std::size_t index, const std::string& why) {
  throw DeviceError("Invalid arguments for " + op.name + ": argument " + std::to_string(index + 1) + " " + why +
                    "; expected " + op.args);
}

}  // namespace

std::string Arg::place() const { return path_.empty() ? std::string() : "field " + path_ + " "; }

void Arg::fail(const std::string& why) const { badArguments(*op_, index_, place() + why); }

void Arg::requirePresent() const {
  if (present()) return;
  if (path_.empty()) badArguments(*op_, index_, "missing");
  // "has no field a.b", as a reader of the argument's shape would say it.
  badArguments(*op_, index_, "has no field " + path_);
}

// Returns a reference, so an absent value needs a null that outlives the call.
const json& Arg::json() const {
  static const nlohmann::json kNull;
  return value_ ? *value_ : kNull;
}

double Arg::number() const {
  requirePresent();
  if (value_->is_boolean()) return value_->get<bool>() ? 1 : 0;
  if (value_->is_number()) {
    const double d = value_->get<double>();
    // NaN and infinity fall through to the failure below.
    if (std::isfinite(d)) return d;
  }
  fail("is not a usable number");
}

std::int64_t Arg::integer() const {
  requirePresent();
  if (value_->is_boolean()) return value_->get<bool>() ? 1 : 0;
  // Integers skip the double path, which would round beyond 2^53: 9007199254740993 stays exact.
  if (value_->is_number_integer()) {
    // The JSON library can hold an integer as unsigned; one above INT64_MAX would turn negative
    // when read as signed.
    if (value_->is_number_unsigned() && value_->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      fail("is not a usable number");
    }
    return value_->get<std::int64_t>();
  }
  const double d = number();
  // Casting an out-of-range double is undefined, so the limit, a little under int64's 9.22e18, is
  // tested first. The cast then cuts toward zero: -3.7 becomes -3.
  if (std::fabs(d) >= kIntegerLimit) fail("is not a usable number");
  return static_cast<std::int64_t>(d);
}

std::int64_t Arg::wholeIn(std::int64_t min, std::int64_t max) const {
  requirePresent();
  // Decided before integer(), which would silently cut 3.5 to 3. 3.0 passes, while true and false
  // are refused because they are not JSON numbers.
  const bool whole = value_->is_number_integer() ||
                     (value_->is_number_float() && std::isfinite(value_->get<double>()) &&
                      std::trunc(value_->get<double>()) == value_->get<double>());
  if (!whole) fail("is not a whole number");
  const std::int64_t v = integer();
  if (v < min || v > max) fail("must be " + std::to_string(min) + " to " + std::to_string(max));
  return v;
}

bool Arg::boolean() const {
  requirePresent();
  if (value_->is_boolean()) return value_->get<bool>();
  if (value_->is_number()) return number() != 0;
  fail("is not true or false");
}

std::string Arg::text() const {
  requirePresent();
  if (!value_->is_string()) fail("is not text");
  return value_->get<std::string>();
}

int Arg::member(const proto::EnumTable& table) const {
  requirePresent();
  if (value_->is_string()) {
    const auto v = proto::enumValue(table, value_->get<std::string>());
    if (!v) fail("names no " + std::string(table.name) + ": \"" + value_->get<std::string>() + "\"");
    return *v;
  }
  // A number must be whole, fit an int and have a name in the table, so the casts below lose
  // nothing.
  const std::int64_t n = wholeIn(INT32_MIN, INT32_MAX);
  if (!proto::enumName(table, static_cast<int>(n))) fail("is no " + std::string(table.name) + " value");
  return static_cast<int>(n);
}

proto::Bytes Arg::bytes() const {
  requirePresent();
  try {
    return bytesFromJson(*value_, path_.empty() ? std::string("argument ") + std::to_string(index_ + 1) : path_);
  } catch (const DeviceError& e) {
    // Thrown anew so that the message names the operation and the place, as the other readers'
    // messages do.
    fail(std::string("is not bytes (") + e.what() + ")");
  }
}

std::vector<Arg> Arg::items() const {
  requirePresent();
  if (!value_->is_array()) fail("is not a list");
  std::vector<Arg> out;
  out.reserve(value_->size());
  for (std::size_t i = 0; i < value_->size(); ++i) {
    // The path grows with the index: item 2 of field a is "a[2]", item 2 of the argument itself is
    // "[2]".
    out.push_back(Arg(*op_, index_, path_ + "[" + std::to_string(i) + "]", &(*value_)[i]));
  }
  return out;
}

std::vector<Arg> Arg::items(std::size_t n) const {
  std::vector<Arg> out = items();
  if (out.size() != n) fail("must list " + std::to_string(n) + " values");
  return out;
}

Arg Arg::opt(const char* name) const {
  requirePresent();
  if (!value_->is_object()) fail("is not a record");
  const std::string path = path_.empty() ? std::string(name) : path_ + "." + name;
  const auto it = value_->find(name);
  // A missing field gives an absent Arg that keeps its path, so a later read can still name it in
  // a failure.
  return Arg(*op_, index_, path, it == value_->end() ? nullptr : &*it);
}

Arg Arg::field(const char* name) const {
  Arg f = opt(name);
  f.requirePresent();
  return f;
}

std::vector<std::string> Arg::fieldNames() const {
  requirePresent();
  if (!value_->is_object()) fail("is not a record");
  std::vector<std::string> names;
  for (const auto& [key, value] : value_->items()) names.push_back(key);
  return names;
}

// Null takes the fallback just as a missing field does, but a present value of the wrong type
// fails. The other readers with a fallback work the same way.
std::int64_t Arg::integerOr(const char* name, std::int64_t fallback) const {
  const Arg f = opt(name);
  return f.present() ? f.integer() : fallback;
}

double Arg::numberOr(const char* name, double fallback) const {
  const Arg f = opt(name);
  return f.present() ? f.number() : fallback;
}

std::string Arg::textOr(const char* name, std::string fallback) const {
  const Arg f = opt(name);
  return f.present() ? f.text() : std::move(fallback);
}

bool Arg::booleanOr(const char* name, bool fallback) const {
  const Arg f = opt(name);
  return f.present() ? f.boolean() : fallback;
}

std::vector<std::int64_t> Arg::integers(const char* name) const {
  std::vector<std::int64_t> out;
  // items() returns its own vector of Args that point at the caller's JSON, so the temporary from
  // field() may end before the loop runs.
  for (const Arg& item : field(name).items()) out.push_back(item.integer());
  return out;
}

Args::Args(const Operation& op, const json& args) : op_(&op), args_(&args) {}

Arg Args::at(std::size_t i) const {
  // A non-array and a too short array both give an absent Arg, so a caller can probe with
  // present(); the index is kept for the message.
  const json* v = args_->is_array() && i < args_->size() ? &(*args_)[i] : nullptr;
  return Arg(*op_, i, "", v);
}

Arg Args::record(std::size_t i) const {
  Arg a = at(i);
  a.requirePresent();
  if (!a.isRecord()) a.fail("is not a record");
  return a;
}

}  // namespace quorvex::sdk
