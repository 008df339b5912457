#include "device/sdk/displayer_controller.h"

namespace quorvex::sdk {

void DisplayerController::registerOperations(OperationRegistry&) { (void)base_; }

}  // namespace quorvex::sdk
