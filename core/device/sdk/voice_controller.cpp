#include "device/sdk/voice_controller.h"

namespace quorvex::sdk {

void VoiceController::registerOperations(OperationRegistry&) { (void)base_; }

}  // namespace quorvex::sdk
