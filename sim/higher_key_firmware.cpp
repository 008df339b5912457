#include "sim/firmware.h"

namespace quorvex::sim {

void installHigherKeyFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
