#pragma once
// What both front ends share in reading a command line: the usage error and whole numbers.
#include <optional>
#include <stdexcept>
#include <string_view>

namespace quorvex::app {

// A command line that cannot be run as given; the front end prints the text and exits with
// kExitUsage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `text` as a whole number from `min` to `max`, or nothing.
std::optional<int> wholeNumber(std::string_view text, int min, int max);

}  // namespace quorvex::app
