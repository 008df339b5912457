#include "sim/firmware.h"

#include "sim/device_firmware.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {

void installFirmware(VirtualKeyboard& keyboard) {
  // Every group is installed on every model: a keyboard in its boot loader (the keyboard itself
  // gates that) answers only the Device and firmware update groups until it runs an application.
  installDeviceFirmware(keyboard);
  auto common = std::make_shared<CommonFirmwareState>();
  installSystemFirmware(keyboard, common);
  installGlobalFirmware(keyboard, common);
  installThreeModeFirmware(keyboard, common);
  installHandleFirmware(keyboard, common);
  installKeyFirmware(keyboard, common);
  installPerformanceFirmware(keyboard, common);
  installHigherKeyFirmware(keyboard, common);
  installMacroFirmware(keyboard, common);
  installLightingFirmware(keyboard, common);
  installDisplayerFirmware(keyboard, common);
  installVoiceFirmware(keyboard, common);
  installTouchFirmware(keyboard, common);
}

}  // namespace quorvex::sim
