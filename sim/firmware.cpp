#include "sim/firmware.h"

#include "sim/device_firmware.h"

namespace quorvex::sim {

void installFirmware(VirtualKeyboard& keyboard) {
  // Answered in both run modes, the boot loader included.
  installDeviceFirmware(keyboard);
}

}  // namespace quorvex::sim
