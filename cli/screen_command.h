#pragma once
// `quorvexctl screen upload GIF [--slot N] [--start K] [--crop center|X,Y]` and
// `quorvexctl screen boot N`: animations for the keyboard's screen from a shell.
#include <ostream>
#include <string>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "util/asio.h"

namespace quorvex::cli {

// The largest GIF file read.
inline constexpr std::uint64_t kMaxGifFile = 256u << 20;

// Runs `screen upload ...` or `screen boot ...` on the open keyboard; the exit code.
Awaitable<int> screenCommand(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal,
                             std::ostream& out, std::ostream& err);

}  // namespace quorvex::cli
