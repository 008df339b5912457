#pragma once
// The key model read by name: readKeyModel({layer}) with progress, its result as JSON.
#include "device/sdk/key_model_reader.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

void registerKeyModelOperations(OperationRegistry& registry, KeyModelReader& reader);

// The JSON form of a key model (the operation's result).
nlohmann::json toJson(const KeyModel& model);

}  // namespace quorvex::sdk
