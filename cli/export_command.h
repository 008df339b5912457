#pragma once
// `quorvexctl export FILE` and `quorvexctl import FILE`: the configuration file of the open
// keyboard. Options: --no-encrypt (the unencrypted variant), --settings FILE (Quorvex settings,
// e.g. another passphrase).
#include <ostream>
#include <string>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "util/asio.h"

namespace quorvex::cli {

Awaitable<int> exportCommand(sdk::DeviceSdk& sdk, std::vector<std::string> args, bool terminal, std::ostream& out,
                             std::ostream& err);
Awaitable<int> importCommand(sdk::DeviceSdk& sdk, std::vector<std::string> args, bool terminal, std::ostream& out,
                             std::ostream& err);

}  // namespace quorvex::cli
