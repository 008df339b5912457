#include "sim/firmware.h"

namespace quorvex::sim {

void installPerformanceFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
