#include "device/sdk/performance_controller.h"

namespace quorvex::sdk {

void PerformanceController::registerOperations(OperationRegistry&) {}

}  // namespace quorvex::sdk
