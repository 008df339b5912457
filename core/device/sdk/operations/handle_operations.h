#pragma once
// The gamepad group by name (see handle_controller.h for the operations), and the JSON form of its
// record.
#include <nlohmann/json.hpp>

#include "device/protocol/handle_protocol.h"
#include "device/sdk/handle_controller.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/handle_json.h"

namespace quorvex::sdk {

void registerHandleOperations(OperationRegistry& registry, HandleController& controller);

}  // namespace quorvex::sdk
