#pragma once
#include "device/protocol/enum_table.h"
#include "device/protocol/enums.gen.h"

namespace quorvex::proto {

// Command group 10 carries the shell colour and the keyboard's custom-command notice; the
// enumeration of groups has no member for it.
inline constexpr std::uint8_t kCustomGroup = 10;

constexpr std::uint8_t byteOf(auto e) { return static_cast<std::uint8_t>(e); }

}  // namespace quorvex::proto
