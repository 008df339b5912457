#include "device/sdk/system_controller.h"

namespace quorvex::sdk {

void SystemController::registerOperations(OperationRegistry&) { (void)base_; }

}  // namespace quorvex::sdk
