#pragma once
// `quorvexctl flash FILE` and `quorvexctl virtual-image FILE`: the firmware update from a shell.
#include <ostream>
#include <string>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "util/asio.h"

namespace quorvex::cli {

// The largest image file read: 16 MiB (keyboard firmware is a few hundred KiB).
inline constexpr std::size_t kMaxImageFile = 16u << 20;

// Runs `flash FILE [--to-boot-delay MS] [--to-app-delay MS]` on the open keyboard; the exit code.
Awaitable<int> flashCommand(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal,
                            std::ostream& out, std::ostream& err);
// Runs `virtual-image FILE [--version A.B.C.D] [--size N]`; the exit code.
int virtualImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quorvex::cli
