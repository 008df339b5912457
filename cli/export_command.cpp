#include "cli/export_command.h"

#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "cli/command_args.h"
#include "cli/messages.h"
#include "services/service_operations.h"
#include "services/settings.h"

namespace quorvex::cli {

namespace {

struct ConfigArgs {
  services::ServiceSettings settings;
  std::string file;
  bool encrypted = true;
};

ConfigArgs parseConfigArgs(const std::string& command, std::vector<std::string> args) {
  ConfigArgs out;
  try {
    out.settings = services::loadServiceSettings(args);
  } catch (const std::invalid_argument& e) {
    throw UsageError(command + ": " + e.what());
  }
  const CommandArgs parsed = splitFileArgs(command, args, {}, {"--no-encrypt"});
  out.file = parsed.file();
  out.encrypted = !parsed.has("--no-encrypt");
  return out;
}

// Progress of the many exchanges: a percentage redrawn in place on a terminal, otherwise a line
// per tenth.
sdk::ProgressFn progressPrinter(const char* label, bool terminal, std::ostream& err) {
  auto lastTenth = std::make_shared<int>(-1);
  return [label, terminal, &err, lastTenth](const nlohmann::json& p) {
    const int percentage = p.value("percentage", 0);
    if (terminal) {
      err << "\r" << label << " " << percentage << "%" << (percentage >= 100 ? "\n" : "") << std::flush;
    } else if (percentage / 10 != *lastTenth) {
      *lastTenth = percentage / 10;
      err << label << " " << percentage << "%\n";
    }
  };
}

bool requireKeyboard(sdk::DeviceSdk& sdk, std::ostream& err) {
  if (!sdk.deviceBase().id().empty()) return true;
  err << "No keyboard found.\n";
  return false;
}

}  // namespace

Awaitable<int> exportCommand(sdk::DeviceSdk& sdk, std::vector<std::string> args, bool terminal, std::ostream& out,
                             std::ostream& err) {
  const ConfigArgs a = parseConfigArgs("export", std::move(args));
  if (!requireKeyboard(sdk, err)) co_return kExitFailed;
  auto progress = progressPrinter("Exporting", terminal, err);
  const nlohmann::json written =
      co_await services::exportConfigurationFile(sdk, a.settings, a.file, a.encrypted, std::move(progress));
  out << "Exported the configuration to " << a.file << " (" << written.value("size", 0) << " bytes)\n";
  co_return kExitOk;
}

Awaitable<int> importCommand(sdk::DeviceSdk& sdk, std::vector<std::string> args, bool terminal, std::ostream& out,
                             std::ostream& err) {
  const ConfigArgs a = parseConfigArgs("import", std::move(args));
  if (!requireKeyboard(sdk, err)) co_return kExitFailed;
  auto progress = progressPrinter("Importing config", terminal, err);
  nlohmann::json result;
  std::string failure;
  std::string counts;
  try {
    result = co_await services::importConfigurationFile(sdk, a.settings, a.file, a.encrypted, std::move(progress));
    if (!result.value("success", false)) {
      failure = result.value("error", std::string("unknown failure"));
      if (result.value("failed", 0) > 0) {
        counts = std::to_string(result.value("failed", 0)) + " of " + std::to_string(result.value("writes", 0)) +
                 " writes failed; the first: ";
      }
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    err << "Import failed: " << counts << describeFailure(failure) << "\n";
    co_return kExitFailed;
  }
  out << "Imported the configuration from " << a.file << "\n";
  co_return kExitOk;
}

}  // namespace quorvex::cli
