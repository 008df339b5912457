#pragma once
// `quorvexctl voice convert IN OUT --rate R --depth D` (no keyboard needed) and
// `quorvexctl voice upload FILE --slot N`: key sounds from a shell.
#include <ostream>
#include <string>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "util/asio.h"

namespace quorvex::cli {

// Runs `voice convert ...`; the exit code. Throws UsageError for bad arguments.
int voiceConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// Runs `voice upload ...` on the open keyboard; the exit code.
Awaitable<int> voiceCommand(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal,
                            std::ostream& out, std::ostream& err);

}  // namespace quorvex::cli
