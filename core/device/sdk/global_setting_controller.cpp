#include "device/sdk/global_setting_controller.h"

namespace quorvex::sdk {

void GlobalSettingController::registerOperations(OperationRegistry&) {}

}  // namespace quorvex::sdk
