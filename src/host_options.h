#pragma once
// Command line of `quorvex`.
#include <string>
#include <vector>

#include "app/runtime_args.h"

namespace quorvex::host {

inline constexpr const char* kProductName = "Quorvex";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "com.Quorvex.dev";

struct HostOptions {
  bool browser = false;               // --browser: serve the UI to a browser instead of a window
  int port = 0;                       // --port N (browser mode; 0 for any free port)
  bool noOpen = false;                // --no-open: print the address without starting a browser
  app::RuntimeArgs runtime;           // --virtual, --trace, --timeout-ms, --no-real, -v
  std::string selfTest;               // --self-test PNG: the window check (src/window_self_test.h)
  bool selfTestConnect = false;       // --self-test-connect: the check goes on to the device page
  std::string selfTestFile;           // --self-test-file PATH: the window's file dialog answers PATH
  bool fakeService = false;           // --fake-service: online operations go to the built-in fake
  std::string uiDir;                  // --ui-dir DIR: serve the interface built into DIR
  bool help = false;
  bool version = false;
};

// Throws app::UsageError.
HostOptions parseHostOptions(const std::vector<std::string>& args);
std::string hostUsageText();

}  // namespace quorvex::host
