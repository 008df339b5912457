#include "sim/firmware.h"

namespace quorvex::sim {

void installSystemFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
