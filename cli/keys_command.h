#pragma once
// `quorvexctl keys [LAYER]`: the open keyboard's keys on one layer (0 the main layer, 1-3 the Fn
// layers) as a grid of key names, one line per matrix row; with --json the rows as
// [{col, keycode, name}].
#include <ostream>
#include <string>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "util/asio.h"

namespace quorvex::cli {

Awaitable<int> keysCommand(sdk::DeviceSdk& sdk, std::vector<std::string> args, bool json, std::ostream& out,
                           std::ostream& err);

}  // namespace quorvex::cli
