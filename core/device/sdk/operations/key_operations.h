#pragma once
// The LayoutAndKey group by name, and the JSON forms of its records. Every operation takes one
// record argument:
//   getKeyLayoutStyle({row}), getKeyLayout({layer, row}), setKeyLayout({layer, row, keycodes}),
//   getKeyCode({layer, row, col}), setKeyCode({layer, row, col, keycode}),
//   getDefaultKeyLayout({system, fn, row}) with `system` 0 / 1 or "WIN" / "MAC".
#include <nlohmann/json.hpp>

#include "device/sdk/key_controller.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/key_json.h"

namespace quorvex::sdk {

void registerKeyOperations(OperationRegistry& registry, KeyController& controller);

}  // namespace quorvex::sdk
