/*
 * Holds the arithmetic behind transfers: a percentage capped at 100, with an empty total counting
 * as finished, and a byte-range copy.
 */
#include "device/sdk/transfer_flow.h"

#include <algorithm>

namespace quorvex::sdk {

int percentOf(std::uint64_t current, std::uint64_t total) {
  if (total == 0) return 100;
  return static_cast<int>(std::min<std::uint64_t>(100, current * 100 / total));
}

namespace flow {

proto::Bytes slice(const proto::Bytes& data, std::size_t from, std::size_t count) {
  // For 130 bytes, from 120 and count 56 give end 130, so 10 bytes are copied; a start at or past
  // the end gives none.
  const std::size_t end = std::min(data.size(), from + count);
  return from < end ? proto::Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                                   data.begin() + static_cast<std::ptrdiff_t>(end))
                    : proto::Bytes{};
}

}  // namespace flow
}  // namespace quorvex::sdk
