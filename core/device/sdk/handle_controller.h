#pragma once
// Handle group (16): read, open and close the gamepad mode, one exchange each. Switching the mode
// makes the keyboard re-enumerate on USB: open and close wait `switchWaitMs` after the reply (3000 ms
// unless the transport options say otherwise) before they complete, so that the caller closes the old connection and
// reconnects only once the keyboard has had time to leave. A keyboard without a gamepad mode
// does not answer, so the operations fail with "timeout".
#include "device/protocol/handle_protocol.h"
#include "device/sdk/device_base.h"

namespace quorvex::sdk {

struct HandleOptions {
  int switchWaitMs = 3000;  // after open or close, for the keyboard's re-enumeration
};

class HandleController {
 public:
  explicit HandleController(DeviceBase& base)
      : base_(base), options_{base.settings().transport.gamepadSwitchWaitMs} {}
  void setOptions(HandleOptions options) { options_ = options; }
  const HandleOptions& options() const { return options_; }

  Awaitable<proto::HandleMode> getKeyboardMode();
  // type 1 Xbox, 2 classic; any other type sends 0 and so closes the mode. The reply as it came.
  Awaitable<proto::Bytes> openHandleMode(int type);
  Awaitable<proto::Bytes> closeHandleMode();

 private:
  Awaitable<proto::Bytes> switchMode(hid::OutReport report);

  DeviceBase& base_;
  HandleOptions options_;
};

}  // namespace quorvex::sdk
