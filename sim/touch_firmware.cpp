#include "sim/firmware.h"

namespace quorvex::sim {

void installTouchFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
