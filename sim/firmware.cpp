#include "sim/firmware.h"

#include "sim/device_firmware.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {

void installFirmware(VirtualKeyboard& keyboard) {
  // Answered in both run modes, the boot loader included.
  installDeviceFirmware(keyboard);
  auto common = std::make_shared<CommonFirmwareState>();
  installSystemFirmware(keyboard, common);
  if (keyboard.model().info.runModeVersion == kBootLoaderRunMode) return;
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
