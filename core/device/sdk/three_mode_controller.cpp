#include "device/sdk/three_mode_controller.h"

namespace quorvex::sdk {

void ThreeModeController::registerOperations(OperationRegistry&) {}

}  // namespace quorvex::sdk
