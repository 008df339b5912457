#include "device/sdk/macro_controller.h"

namespace quorvex::sdk {

void MacroController::registerOperations(OperationRegistry&) {}

}  // namespace quorvex::sdk
