/*
 * Parses decimal text strictly: "12x", "+5", " 7" and empty text give nothing, as do overflow and
 * out-of-range values.
 */
#include "app/command_line.h"

#include <charconv>

namespace quorvex::app {

std::optional<int> wholeNumber(std::string_view text, int min, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace quorvex::app
