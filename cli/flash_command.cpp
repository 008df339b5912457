/*
 * Updates the open keyboard's firmware from an image file, and writes image files with a chosen
 * version and size through the sim code. The update reads the whole image first, hands it to the
 * system controller, and then reports either the new firmware version or the failure together with
 * the state the keyboard was left in. Writing an image needs no keyboard.
 */
#include "cli/flash_command.h"

#include <fstream>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "cli/command_args.h"
#include "cli/messages.h"
#include "cli/progress_printer.h"
#include "device/sdk/operations/progress_json.h"
#include "sim/firmware_image.h"

namespace quorvex::cli {

namespace {

std::optional<proto::Bytes> readImage(const std::string& path, std::ostream& err) {
  return readFileAtMost(path, kMaxImageFile,
                        "a firmware image is at most " + std::to_string(kMaxImageFile) + " bytes", err);
}

}  // namespace

namespace {
std::string keyboardStateText(sdk::KeyboardState state) {
  const std::string name = sdk::keyboardStateName(state);
  switch (state) {
    case sdk::KeyboardState::Application: return "Keyboard state: " + name + " (it runs its application firmware).";
    case sdk::KeyboardState::BootLoader: return "Keyboard state: " + name + " (it waits in its boot loader).";
    case sdk::KeyboardState::Unknown: break;
  }
  return "Keyboard state: " + name + " (it did not answer after a switch).";
}
}  // namespace

Awaitable<int> flashCommand(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal,
                            std::ostream& out, std::ostream& err) {
  const CommandArgs parsed = splitFileArgs("flash", args, {"--to-boot-delay", "--to-app-delay"});
  sdk::UpgradeDelays delays;
  // Just two flags are listed above, so whatever is not --to-boot-delay is taken as the
  // application delay; a third flag would need its own case here. A delay that is not given keeps
  // its UpgradeDelays default.
  for (const auto& [flag, value] : parsed.flags) {
    (flag == "--to-boot-delay" ? delays.toBootDelay : delays.toAppDelay) = wholeNumberArg(flag, value, 0, 600000);
  }
  // Read before the controller is called, so an unreadable or oversized file ends the command
  // before the update starts.
  std::optional<proto::Bytes> image = readImage(parsed.file(), err);
  if (!image) co_return app::kExitFailed;

  auto printer = std::make_shared<ProgressPrinter>(out, terminal);
  sdk::ProgressSink progress = sdk::progressTo(drawProgress(printer));
  std::optional<bool> found;
  std::string failure;
  try {
    found = co_await sdk.systemController.upgrade(std::move(*image), progress, delays);
  } catch (const std::exception& e) {
    // The text is kept instead of returning here, because the progress line has to be ended and
    // the keyboard state read on this path too.
    failure = e.what();
  }
  printer->finish();
  const sdk::KeyboardState state = sdk.systemController.keyboardState();
  if (!failure.empty()) {
    err << "Firmware update failed: " << describeFailure(failure) << "\n";
    err << keyboardStateText(state) << "\n";
    if (state == sdk::KeyboardState::BootLoader) {
      err << "Run flash again with a valid image to bring the keyboard back to its application firmware.\n";
    }
    co_return app::kExitFailed;
  }
  if (!found) {
    err << "The keyboard did not come back on the bus. Check its cable and permissions, then run flash again.\n";
    err << keyboardStateText(state) << "\n";
    co_return app::kExitFailed;
  }
  const proto::DeviceInfo info = co_await sdk.getDevicesInfo();
  out << "Firmware updated: the keyboard runs application firmware " << info.appVersion << "\n";
  co_return app::kExitOk;
}

int virtualImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandArgs parsed = splitFileArgs("virtual-image", args, {"--version", "--size"});
  std::array<std::uint8_t, 4> version = {1, 3, 0, 0};
  std::size_t size = 256 * 1024;
  for (const auto& [flag, value] : parsed.flags) {
    if (flag == "--size") {
      size = static_cast<std::size_t>(wholeNumberArg(flag, value, 0, static_cast<int>(kMaxImageFile)));
      if (size < sim::kFirmwareImageMinSize) {
        throw app::UsageError("--size must be at least " + std::to_string(sim::kFirmwareImageMinSize));
      }
      continue;
    }
    std::size_t part = 0, start = 0;
    while (part < 4) {
      const std::size_t dot = value.find('.', start);
      const std::string piece = value.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      version[part++] = static_cast<std::uint8_t>(wholeNumberArg("--version", piece, 0, 255));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    if (part != 4 || value.find('.', start) != std::string::npos) {
      throw app::UsageError("--version takes four numbers like 1.3.0.0, not '" + value + "'");
    }
  }
  const proto::Bytes image = sim::makeFirmwareImage(version, size);
  std::ofstream file(parsed.file(), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // Closing flushes what is still buffered, so the one test of the stream afterwards covers a
  // failed open, write or flush.
  file.close();
  if (!file) {
    err << "Cannot write " << parsed.file() << "\n";
    return app::kExitFailed;
  }
  // The int casts print numbers: a std::uint8_t would go to the stream as a character.
  out << "Wrote " << parsed.file() << ": " << image.size() << " bytes, firmware " << int(version[0]) << "."
      << int(version[1]) << "." << int(version[2]) << "." << int(version[3]) << "\n";
  return app::kExitOk;
}

}  // namespace quorvex::cli
