#include "sim/firmware.h"

namespace quorvex::sim {

void installLightingFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
