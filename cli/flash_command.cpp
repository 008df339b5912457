#include "cli/flash_command.h"

#include <fstream>
#include <optional>
#include <string>

#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "cli/command_args.h"
#include "cli/messages.h"
#include "device/sdk/operations/progress_json.h"
#include "sim/firmware_image.h"

namespace quorvex::cli {

namespace {

constexpr int kBarWidth = 30;

// Readable names of the update steps.
std::string stepText(const std::string& step) {
  static const std::pair<const char*, const char*> names[] = {
      {"beforeToBoot", "starting the update"},            {"afterToBoot", "boot loader requested"},
      {"beforeToBootDelay", "waiting for the boot loader"}, {"afterToBootDelay", "looking for the boot loader"},
      {"isWriting", "writing"},                            {"afterWrite", "image written and validated"},
      {"beforeToApp", "switching to the application"},     {"AfterToApp", "switched to the application"},
      {"beforeToAppDelay", "waiting for the application"}, {"AfterToAppDelay", "looking for the keyboard"},
      {"noDevice", "keyboard not found after switching to the boot loader"},
      {"APPNoDevice", "keyboard not found after switching back to the application"},
  };
  for (const auto& [key, text] : names) {
    if (step == key) return text;
  }
  return step;
}

std::optional<proto::Bytes> readImage(const std::string& path, std::ostream& err) {
  return readFileAtMost(path, kMaxImageFile,
                        "a firmware image is at most " + std::to_string(kMaxImageFile) + " bytes", err);
}

}  // namespace

void ProgressPrinter::operator()(const nlohmann::json& record) {
  const std::string step = record.value("updateStatus", "");
  const int percentage = record.value("percentage", 0);
  const auto current = record.value("current", std::size_t{0});
  const auto total = record.value("total", std::size_t{0});
  if (terminal_) {
    const int filled = percentage * kBarWidth / 100;
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << (percentage < 10 ? "  " : percentage < 100 ? " " : "")
         << percentage << "%  " << stepText(step) << "\x1b[K" << std::flush;
    barOpen_ = true;
    return;
  }
  if (step == "isWriting") {
    const int tenth = percentage / 10;
    if (step == lastStep_ && tenth == lastTenth_) return;
    lastTenth_ = tenth;
    out_ << "writing " << percentage << "% (" << current << "/" << total << " bytes)\n";
  } else if (step != lastStep_) {
    out_ << stepText(step) << "\n";
  }
  lastStep_ = step;
}

void ProgressPrinter::finish() {
  if (barOpen_) out_ << "\n";
  barOpen_ = false;
}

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
  for (const auto& [flag, value] : parsed.flags) {
    (flag == "--to-boot-delay" ? delays.toBootDelay : delays.toAppDelay) = wholeNumberArg(flag, value, 0, 600000);
  }
  std::optional<proto::Bytes> image = readImage(parsed.file(), err);
  if (!image) co_return kExitFailed;

  auto printer = std::make_shared<ProgressPrinter>(out, terminal);
  sdk::ProgressSink progress = sdk::progressTo([printer](const nlohmann::json& p) { (*printer)(p); });
  std::optional<bool> found;
  std::string failure;
  try {
    found = co_await sdk.systemController.upgrade(std::move(*image), progress, delays);
  } catch (const std::exception& e) {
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
    co_return kExitFailed;
  }
  if (!found) {
    err << "The keyboard did not come back on the bus. Check its cable and permissions, then run flash again.\n";
    err << keyboardStateText(state) << "\n";
    co_return kExitFailed;
  }
  const proto::DeviceInfo info = co_await sdk.getDevicesInfo();
  out << "Firmware updated: the keyboard runs application firmware " << info.appVersion << "\n";
  co_return kExitOk;
}

int virtualImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandArgs parsed = splitFileArgs("virtual-image", args, {"--version", "--size"});
  std::array<std::uint8_t, 4> version = {1, 3, 0, 0};
  std::size_t size = 256 * 1024;
  for (const auto& [flag, value] : parsed.flags) {
    if (flag == "--size") {
      size = static_cast<std::size_t>(wholeNumberArg(flag, value, 0, static_cast<int>(kMaxImageFile)));
      if (size < sim::kFirmwareImageMinSize) {
        throw UsageError("--size must be at least " + std::to_string(sim::kFirmwareImageMinSize));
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
      throw UsageError("--version takes four numbers like 1.3.0.0, not '" + value + "'");
    }
  }
  const proto::Bytes image = sim::makeFirmwareImage(version, size);
  std::ofstream file(parsed.file(), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  file.close();
  if (!file) {
    err << "Cannot write " << parsed.file() << "\n";
    return kExitFailed;
  }
  out << "Wrote " << parsed.file() << ": " << image.size() << " bytes, firmware " << int(version[0]) << "."
      << int(version[1]) << "." << int(version[2]) << "." << int(version[3]) << "\n";
  return kExitOk;
}

}  // namespace quorvex::cli
