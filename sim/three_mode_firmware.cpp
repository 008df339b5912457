#include "sim/firmware.h"

namespace quorvex::sim {

void installThreeModeFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
