#pragma once
// What to plug into the virtual backend: a model and the faults it should show, as given on a
// command line ("--virtual tri-mode:latency=20,drop=1").
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/frame/report.h"

namespace quorvex::sim {

struct FaultOptions {
  int latencyMs = 0;       // delay before each reply
  bool silent = false;     // answer nothing
  int dropReplies = 0;     // drop the next N replies
  int unplugAfterMs = -1;  // unplug this long after being plugged in by plug() (-1: never)
  int replugAfterMs = -1;  // plug back in this long after each unplug (-1: never)
  int restartMs = 300;     // off the bus for this long when the firmware restarts itself
  // (ms after plug() plugged it in, report bytes) sent unasked to every open connection
  std::vector<std::pair<int, proto::Bytes>> unsolicited;
};

struct VirtualKeyboardConfig {
  std::string model;
  FaultOptions faults;
};

// Largest time any option accepts: one hour.
inline constexpr int kMaxFaultMs = 3'600'000;

// Reads "MODEL" or "MODEL:option=value,...". Options: latency=MS, silent=0|1, drop=N, unplug=MS,
// replug=MS, restart=MS and send=HEXBYTES@MS (at most 64 bytes, hex digits without separators or with '-'
// between bytes, e.g. send=020301@500 or send=02-03-01@500; may repeat). Throws
// std::invalid_argument naming the bad piece; an unknown model lists the known ones.
VirtualKeyboardConfig parseVirtualKeyboard(std::string_view text);

}  // namespace quorvex::sim
