#pragma once
// Native mode: one GTK window "Quorvex" with a WebKitGTK web view. Pages come from the custom scheme
// quorvex://app/ out of the asset table; the bridge goes through the web view's script message
// handler "quorvex" (postMessage returns a promise of the reply); events are delivered by running
// window.__quorvexDispatch(...) in the page. The core's event loop runs on its own thread; calls
// are posted into it and replies and events posted back to the GTK main loop.
#include <string>

#include "app/runtime.h"
#include "src/bridge.h"
#include "src/window_self_test.h"

namespace quorvex::host {

struct NativeOptions {
  // The window check instead of a session for the user, when it names a snapshot file.
  WindowSelfTestOptions selfTest;
};

// Runs the window until it closes; the process's exit code. Throws std::runtime_error when the
// window cannot be created.
int runNativeWindow(app::Runtime& runtime, Bridge& bridge, const NativeOptions& options);

}  // namespace quorvex::host
