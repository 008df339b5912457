#include "sim/firmware.h"

namespace quorvex::sim {

void installMacroFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
