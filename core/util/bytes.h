#pragma once
// Raw bytes as every layer passes them around: owned, or viewed without a copy.
#include <cstdint>
#include <span>
#include <vector>

namespace quorvex {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

}  // namespace quorvex
