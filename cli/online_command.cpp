#include "cli/online_command.h"

#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "services/service_operations.h"
#include "services/settings.h"
#include "sim/fake_service.h"
#include "util/bytes_json.h"
#include "util/file_write.h"

namespace quorvex::cli {

namespace {

using nlohmann::json;

struct OnlineArgs {
  services::ServiceSettings settings;
  bool fake = false;
  std::vector<std::pair<std::string, sim::FakeFault>> faults;
  std::vector<std::string> words;  // subcommand and its arguments
};

// Splits at the first '=': /list=503 gives the path /list with HTTP status 503, and /list=code:7
// an error envelope with code 7. The path comes back through the reference. A number that
// std::stoi cannot read or hold ends as a usage error.
sim::FakeFault parseFault(const std::string& text, std::string& path) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) throw app::UsageError("--fake-fault takes PATH=STATUS or PATH=code:N");
  path = text.substr(0, eq);
  const std::string value = text.substr(eq + 1);
  try {
    if (value.starts_with("code:")) return sim::FakeFault::envelope(std::stoi(value.substr(5)), "", "fault on demand");
    return sim::FakeFault::status(std::stoi(value));
  } catch (const std::exception&) {
    throw app::UsageError("--fake-fault takes PATH=STATUS or PATH=code:N, not " + text);
  }
}

OnlineArgs parseOnlineArgs(std::vector<std::string> args) {
  OnlineArgs out;
  try {
    // Has to run before the loop, which refuses options other than the two fake ones; the service
    // options must be gone from args by then.
    out.settings = services::loadServiceSettings(args);
  } catch (const std::invalid_argument& e) {
    throw app::UsageError(std::string("online: ") + e.what());
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--fake-service") {
      out.fake = true;
    } else if (a == "--fake-fault") {
      if (i + 1 >= args.size()) throw app::UsageError("--fake-fault needs PATH=STATUS");
      std::string path;
      sim::FakeFault f = parseFault(args[++i], path);
      out.faults.emplace_back(path, std::move(f));
    } else if (a.starts_with("--")) {
      throw app::UsageError("online: unknown option " + a);
    } else {
      out.words.push_back(a);
    }
  }
  if (out.words.empty()) throw app::UsageError("online needs axis-list, axis-list-v3, firmware-pack or download URL FILE");
  return out;
}

}  // namespace

Awaitable<int> onlineCommand(sdk::DeviceSdk& sdk, const Executor& ex, std::vector<std::string> args, std::ostream& out,
                             std::ostream& err) {
  OnlineArgs a = parseOnlineArgs(std::move(args));
  // Declared before the registry and the context, so it is destroyed after them and stays up while
  // they are in use.
  std::unique_ptr<sim::FakeService> fake;
  if (a.fake) {
    fake = std::make_unique<sim::FakeService>(ex, sim::virtualKeyboardService(a.settings.apiKey));
    for (auto& [path, f] : a.faults) fake->setFault(path, f);
    // Must be set before the context below is built from these settings.
    a.settings.baseAddress = fake->baseAddress();
  }
  sdk::OperationRegistry registry;
  auto context = std::make_shared<services::ServiceContext>(a.settings);
  services::registerServiceOperations(registry, sdk, context);

  const std::string& sub = a.words.front();
  const bool needsKeyboard = sub == "axis-list-v3" || sub == "firmware-pack";
  if (needsKeyboard && sdk.deviceBase().id().empty()) {
    err << "No keyboard found.\n";
    co_return app::kExitFailed;
  }
  std::string opName;
  json opArgs = json::array();
  // The number of words is part of each match, so a known subcommand with too many or too few
  // words ends in the usage error.
  if (sub == "axis-list" && a.words.size() == 1) {
    opName = "onlineGetAxisList";
  } else if (sub == "axis-list-v3" && a.words.size() == 1) {
    opName = "onlineGetAxisListV3";
  } else if (sub == "firmware-pack" && a.words.size() <= 2) {
    opName = "onlineGetFirmwarePack";
  } else if (sub == "download" && a.words.size() == 3) {
    opName = "onlineDownloadFirmware";
    opArgs.push_back(a.words[1]);
  } else {
    throw app::UsageError("online needs axis-list, axis-list-v3, firmware-pack or download URL FILE");
  }
  json result;
  try {
    result = co_await registry.find(opName)->call(opArgs, {});
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    co_return app::kExitFailed;
  }
  std::string saveTo;
  if (sub == "download") {
    saveTo = a.words[2];
  } else {
    out << result.dump(2) << "\n";
    if (sub != "firmware-pack" || a.words.size() != 2) co_return app::kExitOk;
    // firmware-pack FILE: also fetch the pack's current firmware file.
    const json file = result.is_object() && result.contains("firmware") ? result["firmware"].value("firmware_file", json()) : json();
    // A missing firmware or firmware_file gives null, which is not a string and so is refused here
    // as well.
    if (!file.is_string()) {
      err << "The service offered no firmware file\n";
      co_return app::kExitFailed;
    }
    saveTo = a.words[1];
    json downloadArgs = json::array({file});
    try {
      result = co_await registry.find("onlineDownloadFirmware")->call(downloadArgs, {});
    } catch (const std::exception& e) {
      err << e.what() << "\n";
      co_return app::kExitFailed;
    }
  }
  // Reached by download and by firmware-pack FILE; in both cases result is now the download
  // record, whose image field holds the bytes as base64 text.
  const proto::Bytes bytes = base64Decode(result["image"].get<std::string>());
  writeFileReplacing(saveTo, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  err << "Downloaded " << bytes.size() << " bytes to " << saveTo << "\n";
  co_return app::kExitOk;
}

}  // namespace quorvex::cli
