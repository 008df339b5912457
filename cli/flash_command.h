#pragma once
// `quorvexctl flash FILE` and `quorvexctl virtual-image FILE`: the firmware update from a shell.
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/sdk/device_sdk.h"
#include "util/asio.h"

namespace quorvex::cli {

// Draws update progress: on a terminal one bar redrawn in place, otherwise one line per step and
// per tenth of the image written.
class ProgressPrinter {
 public:
  ProgressPrinter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  void operator()(const nlohmann::json& record);
  // Ends a bar line still being drawn.
  void finish();

 private:
  std::ostream& out_;
  bool terminal_;
  std::string lastStep_;
  int lastTenth_ = -1;
  bool barOpen_ = false;
};

// The largest image file read: 16 MiB (keyboard firmware is a few hundred KiB).
inline constexpr std::size_t kMaxImageFile = 16u << 20;

// Runs `flash FILE [--to-boot-delay MS] [--to-app-delay MS]` on the open keyboard; the exit code.
Awaitable<int> flashCommand(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal,
                            std::ostream& out, std::ostream& err);
// Runs `virtual-image FILE [--version A.B.C.D] [--size N]`; the exit code.
int virtualImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quorvex::cli
