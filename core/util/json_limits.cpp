/*
 * Scans the raw text in a single loop before the parser sees it, so the depth check itself needs
 * no recursion. Both kinds of refusal leave as JsonInputError.
 */
#include "util/json_limits.h"

namespace quorvex {

std::size_t jsonNestingDepth(std::string_view text, std::size_t stopAfter) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // In "a\"[" the escaped quote does not close the string, so the bracket after it is not
      // counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          // With stopAfter 64, the 65th open level returns 65 at once, enough for the caller's
          // comparison.
          if (deepest > stopAfter) return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

nlohmann::json parseJsonLimited(std::string_view text, std::size_t maxDepth) {
  if (jsonNestingDepth(text, maxDepth) > maxDepth) {
    throw JsonInputError("JSON nested more than " + std::to_string(maxDepth) + " levels deep");
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw JsonInputError(std::string("not valid JSON: ") + e.what());
  }
}

}  // namespace quorvex
