#pragma once
// The firmware update group by name: upgrade (with progress), the two switches, the flag reset and
// what the last update left behind (see system_controller.h).
#include "device/sdk/operation_registry.h"
#include "device/sdk/system_controller.h"

namespace quorvex::sdk {

void registerSystemOperations(OperationRegistry& registry, SystemController& controller);

}  // namespace quorvex::sdk
