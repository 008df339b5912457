#include "sim/firmware.h"

namespace quorvex::sim {

void installGlobalFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
