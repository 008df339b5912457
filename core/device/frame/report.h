#pragma once
// A report is a value: 64 bytes, report id 0. Byte 0 is the command group, byte 1 the sub-command.
#include <array>
#include <cstddef>
#include <cstdint>

#include "util/bytes.h"

namespace quorvex::proto {

inline constexpr std::size_t kReportSize = 64;
inline constexpr std::size_t kGroupByte = 0;
inline constexpr std::size_t kCommandByte = 1;

using Report = std::array<std::uint8_t, kReportSize>;
using quorvex::Bytes;
using quorvex::ByteView;

// Byte i of a reply, or 0 past its end: replies are decoded without length checks, so a short
// reply reads as zero-filled rather than out of bounds.
inline std::uint8_t at(ByteView bytes, std::size_t i) { return i < bytes.size() ? bytes[i] : 0; }

// A reply kept as it came, for replies that have no record of their own.
inline Bytes toBytes(ByteView reply) { return Bytes(reply.begin(), reply.end()); }

}  // namespace quorvex::proto
