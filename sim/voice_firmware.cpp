#include "sim/firmware.h"

namespace quorvex::sim {

void installVoiceFirmware(VirtualKeyboard&, const std::shared_ptr<CommonFirmwareState>&) {}

}  // namespace quorvex::sim
