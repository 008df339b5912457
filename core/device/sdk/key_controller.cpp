#include "device/sdk/key_controller.h"

namespace quorvex::sdk {

void KeyController::registerOperations(OperationRegistry&) {}

}  // namespace quorvex::sdk
