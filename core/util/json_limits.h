#pragma once
// Parsing JSON that comes from outside the program (files, bridge messages, service answers,
// settings): the nesting depth is checked on the text before any value is built, because the
// values' copies, comparisons and serialisation recurse once per level and a small text nested a
// hundred thousand levels deep would exhaust the stack.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvex {

// Deeper than any document Quorvex reads or writes (a configuration file nests about eight levels).
inline constexpr std::size_t kMaxJsonDepth = 64;

// A text that is not JSON or nests too deeply; what() is a sentence for the user.
class JsonInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The deepest nesting of arrays and objects in `text` (0 for a bare value), counting stops once it
// passes `stopAfter`. Brackets inside strings do not count. Exact for well-formed JSON; for other
// text it is only an estimate, which is harmless since the parser refuses such text anyway.
std::size_t jsonNestingDepth(std::string_view text, std::size_t stopAfter = kMaxJsonDepth);

// Parses `text`; throws JsonInputError "JSON nested more than N levels deep" or
// "not valid JSON: <parser's reason>".
nlohmann::json parseJsonLimited(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

}  // namespace quorvex
