#include "device/sdk/handle_controller.h"

namespace quorvex::sdk {

void HandleController::registerOperations(OperationRegistry&) {}

}  // namespace quorvex::sdk
