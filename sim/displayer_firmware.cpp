#include "sim/firmware.h"

namespace quorvex::sim {

void installDisplayerFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
