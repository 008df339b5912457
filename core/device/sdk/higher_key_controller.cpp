#include "device/sdk/higher_key_controller.h"

namespace quorvex::sdk {

void HigherKeyController::registerOperations(OperationRegistry&) {}

}  // namespace quorvex::sdk
