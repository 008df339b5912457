// quorvex: the desktop host. A native window with the packaged interface when a display exists,
// otherwise (or with --browser) the same interface served to a web browser on 127.0.0.1.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "app/exit_codes.h"
#include "app/runtime.h"
#include "services/settings.h"
#include "sim/fake_service_switch.h"
#include "src/asset_table.h"
#include "src/backup_store.h"
#include "src/bridge.h"
#include "src/browser_mode.h"
#include "src/host_options.h"
#include "src/native_window.h"
#include "src/page_storage.h"
#include "util/log.h"

// posix_spawnp takes the child's environment as an argument; openBrowser passes this one on, so
// the opener finds the same display and session variables.
extern char** environ;

namespace {

using namespace quorvex;
using namespace quorvex::host;

// A variable that is set but empty counts as absent, so DISPLAY="" without WAYLAND_DISPLAY leads
// to browser mode.
bool hasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// Starts the desktop's default browser on the address; failing that, the printed address serves.
void openBrowser(const std::string& address) {
  ::signal(SIGCHLD, SIG_IGN);  // the opener is not waited for
  // No shell is involved: the address travels as one argument and needs no quoting. The null entry
  // ends the list.
  const char* argv[] = {"xdg-open", address.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    logLine("could not start a browser; open the address above");
}

// The server binds its port in the constructor, so a port already in use throws to main before any
// address is printed. After that this thread runs the io context until the signal handler below
// has finished the shutdown.
int runBrowser(app::Runtime& runtime, Bridge& bridge, const HostOptions& o) {
  BrowserServer server(runtime.io(), servedAssets(), bridge, makeToken(), static_cast<std::uint16_t>(o.port));
  server.start();
  std::cout << "Quorvex UI: " << server.address() << std::endl;
  // The browser's command line is readable by every local user: it gets a one-time code, not the token.
  if (!o.noOpen) openBrowser(server.oneTimeAddress());
  asio::signal_set signals(runtime.io(), SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    // A wait that ends with an error was cancelled and not caused by a signal, so it must not
    // start a shutdown.
    if (ec) return;
    // The server closes first, so no client can add work while the runtime drains. The io context
    // is stopped only when the drain completes, even if it ended with an exception; stopping it
    // here would cut the drain off.
    server.stop();
    asio::co_spawn(runtime.io(), runtime.drainAndShutdown(app::Runtime::kExitDrainMs),
                   [&runtime](std::exception_ptr) { runtime.io().stop(); });
  });
  runtime.io().run();
  return app::kExitOk;
}

}  // namespace

// Reads the options, answers --help and --version, rejects combinations that cannot work, and only
// then builds the runtime and the bridge that both modes share. Mistakes in the command line or
// settings return kExitUsage; a failure while running returns kExitFailed.
int main(int argc, char** argv) {
  HostOptions o;
  services::ServiceSettings serviceSettings;
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The service options come out of the list first; the settings file and the environment apply.
    serviceSettings = services::loadServiceSettings(args);
    o = parseHostOptions(args);
  } catch (const app::UsageError& e) {
    std::cerr << "quorvex: " << e.what() << "\n" << hostUsageText();
    return app::kExitUsage;
  } catch (const std::invalid_argument& e) {
    std::cerr << "quorvex: " << e.what() << "\n" << hostUsageText();
    return app::kExitUsage;
  } catch (const std::runtime_error& e) {
    std::cerr << "quorvex: settings: " << e.what() << "\n";
    return app::kExitUsage;
  }
  if (o.help) {
    std::cout << hostUsageText();
    return app::kExitOk;
  }
  if (o.version) {
    std::cout << kProductName << " " << kVersion << "\n";
    return app::kExitOk;
  }
  const app::LogScope logs(o.runtime.verbose);
  const bool browser = o.browser || !hasDisplay();
  // Tests the mode finally chosen, not just the option: --self-test without a display ends here
  // too.
  if (browser && !o.selfTest.empty()) {
    std::cerr << "quorvex: --self-test needs the native window (a display, without --browser)\n";
    return app::kExitUsage;
  }
  if (!o.selfTestFile.empty() && o.selfTest.empty()) {
    std::cerr << "quorvex: --self-test-file belongs to the window check (--self-test)\n";
    return app::kExitUsage;
  }
  // useAssets gets a bare pointer to the table, so its owner is declared out here and outlives the
  // window or server that reads from it.
  std::unique_ptr<AssetDirectory> uiDirectory;
  if (!o.uiDir.empty()) {
    try {
      uiDirectory = loadAssetDirectory(o.uiDir);
    } catch (const std::runtime_error& e) {
      std::cerr << "quorvex: " << e.what() << "\n";
      return app::kExitUsage;
    }
    useAssets(&uiDirectory->table);
  }
  try {
    // Declared first in this block and so destroyed last, after the bridge and the switch that are
    // built on its parts.
    std::unique_ptr<app::Runtime> runtime;
    // The inner try tells bad runtime options from later failures: an invalid_argument thrown here
    // is a usage error, while the same type thrown further down counts as a failed run.
    try {
      runtime = std::make_unique<app::Runtime>(o.runtime.runtimeOptions(serviceSettings));
    } catch (const std::invalid_argument& e) {
      std::cerr << "quorvex: " << e.what() << "\n";
      return app::kExitUsage;
    }
    PageStorage storage(defaultPageStoragePaths());
    BridgeSettings settings;
    settings.mode = browser ? "browser" : "native";
    Bridge bridge(runtime->sdk(), storage, settings);
    sim::FakeServiceSwitch fakeService(runtime->io().get_executor(), runtime->services());
    if (o.fakeService) fakeService.set(true);
    bridge.setFakeServiceSwitch(&fakeService);
    BackupStore backups(defaultBackupDirectory());
    bridge.setBackupStore(&backups);
    if (browser) return runBrowser(*runtime, bridge, o);
    return runNativeWindow(*runtime, bridge, NativeOptions{{o.selfTest, o.selfTestConnect, o.selfTestFile}});
  } catch (const std::exception& e) {
    std::cerr << "quorvex: error while running the application: " << e.what() << "\n";
    return app::kExitFailed;
  }
}
