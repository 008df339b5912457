#include "sim/firmware.h"

namespace quorvex::sim {

void installKeyFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
