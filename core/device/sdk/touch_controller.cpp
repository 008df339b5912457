#include "device/sdk/touch_controller.h"

namespace quorvex::sdk {

void TouchController::registerOperations(OperationRegistry&) { (void)base_; }

}  // namespace quorvex::sdk
