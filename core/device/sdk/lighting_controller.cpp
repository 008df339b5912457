#include "device/sdk/lighting_controller.h"

namespace quorvex::sdk {

void LightingController::registerOperations(OperationRegistry&) { (void)base_; }

}  // namespace quorvex::sdk
