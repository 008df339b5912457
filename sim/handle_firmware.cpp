#include "sim/firmware.h"

namespace quorvex::sim {

void installHandleFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
