/*
 * Writes the keyboard's configuration to a file and loads such a file into the keyboard. Both
 * commands parse their arguments, check that a keyboard is open, set up progress output on `err`
 * and leave the transfer to the services layer. Export lets an exception travel to its caller,
 * while import catches it to report it together with the failures returned as values.
 */
#include "cli/export_command.h"

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "cli/command_args.h"
#include "cli/messages.h"
#include "cli/progress_printer.h"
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
    // Becomes a UsageError so that runCli answers a bad setting with kExitUsage instead of
    // kExitFailed.
    throw app::UsageError(command + ": " + e.what());
  }
  const CommandArgs parsed = splitFileArgs(command, args, {}, {"--no-encrypt"});
  out.file = parsed.file();
  out.encrypted = !parsed.has("--no-encrypt");
  return out;
}

bool requireKeyboard(sdk::DeviceSdk& sdk, std::ostream& err) {
  // The session does not hand its device record to these commands, so an empty id in the SDK is
  // the sign that none was opened.
  if (!sdk.deviceBase().id().empty()) return true;
  err << "No keyboard found.\n";
  return false;
}

}  // namespace

Awaitable<int> exportCommand(sdk::DeviceSdk& sdk, std::vector<std::string> args, bool terminal, std::ostream& out,
                             std::ostream& err) {
  const ConfigArgs a = parseConfigArgs("export", std::move(args));
  if (!requireKeyboard(sdk, err)) co_return app::kExitFailed;
  auto progress = drawProgress(std::make_shared<ProgressPrinter>(err, terminal, "Exporting"));
  const nlohmann::json written =
      co_await services::exportConfigurationFile(sdk, a.settings, a.file, a.encrypted, std::move(progress));
  out << "Exported the configuration to " << a.file << " (" << written.value("size", 0) << " bytes)\n";
  co_return app::kExitOk;
}

Awaitable<int> importCommand(sdk::DeviceSdk& sdk, std::vector<std::string> args, bool terminal, std::ostream& out,
                             std::ostream& err) {
  const ConfigArgs a = parseConfigArgs("import", std::move(args));
  if (!requireKeyboard(sdk, err)) co_return app::kExitFailed;
  auto progress = drawProgress(std::make_shared<ProgressPrinter>(err, terminal, "Importing config"));
  nlohmann::json result;
  std::string failure;
  std::string counts;
  try {
    result = co_await services::importConfigurationFile(sdk, a.settings, a.file, a.encrypted, std::move(progress));
    // A result without `success` counts as failed. With 3 failed of 40 writes the message reads
    // "Import failed: 3 of 40 writes failed; the first: " and then the error; with no failed write
    // the count is left out.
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
    co_return app::kExitFailed;
  }
  out << "Imported the configuration from " << a.file << "\n";
  co_return app::kExitOk;
}

}  // namespace quorvex::cli
