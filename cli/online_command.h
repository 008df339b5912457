#pragma once
// `quorvexctl online SUBCOMMAND`: the online service from a shell.
//   online axis-list                 the first-generation switch records
//   online axis-list-v3              the switch groups of the open keyboard
//   online firmware-pack [FILE]      the firmware pack of the open keyboard; with FILE, its
//                                    current firmware file is downloaded into FILE
//   online download URL FILE         a firmware file's bytes into FILE (not run, not flashed)
// Options: --service-url URL, --service-timeout-ms N, --settings FILE, and --fake-service (answer
// from a loopback stand-in service started for this run; --fake-fault PATH=STATUS makes it answer
// PATH with that HTTP status, PATH=code:N with an error envelope).
#include <ostream>
#include <string>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "util/asio.h"

namespace quorvex::cli {

Awaitable<int> onlineCommand(sdk::DeviceSdk& sdk, const Executor& ex, std::vector<std::string> args, std::ostream& out,
                             std::ostream& err);

}  // namespace quorvex::cli
