#pragma once
// Native mode: one GTK window "Quorvex" with a WebKitGTK web view. Pages come from the custom scheme
// quorvex://app/ out of the asset table; the bridge goes through the web view's script message
// handler "quorvex" (postMessage returns a promise of the reply); events are delivered by running
// window.__quorvexDispatch(...) in the page. The core's event loop runs on its own thread; calls
// are posted into it and replies and events posted back to the GTK main loop.
#include <string>

#include "cli/runtime.h"
#include "src/bridge.h"

namespace quorvex::host {

struct NativeOptions {
  // With a path: wait until the page reports itself ready, save a snapshot of the web view there,
  // print the page's status line and end (0 ready, 1 failed or no answer within 30 s).
  std::string selfTest;
  // With selfTest: once ready, press the interface's connect button, confirm the device chooser
  // and wait for the loaded device page; the report is then "device|" and its menu keys.
  bool selfTestConnect = false;
};

// Runs the window until it closes; the process's exit code. Throws std::runtime_error when the
// window cannot be created.
int runNativeWindow(cli::Runtime& runtime, Bridge& bridge, const NativeOptions& options);

}  // namespace quorvex::host
