#pragma once
// The LayoutAndKey group by name, and the JSON forms of its records. Every operation takes one
// record argument:
//   getKeyLayoutStyle({row}), getKeyLayout({layer, row}), setKeyLayout({layer, row, keycodes}),
//   getKeyCode({layer, row, col}), setKeyCode({layer, row, col, keycode}),
//   getDefaultKeyLayout({system, fn, row}) with `system` 0 / 1 or "WIN" / "MAC".
#include <nlohmann/json.hpp>

#include "device/sdk/key_controller.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::proto {

nlohmann::json toJson(const KeyStyle& s);
nlohmann::json toJson(const KeyLayoutStyle& s);
nlohmann::json toJson(const KeyLayoutRow& r);
nlohmann::json toJson(const KeyCodeEntry& e);
nlohmann::json toJson(const DefaultKeyLayoutRow& r);

}  // namespace quorvex::proto

namespace quorvex::sdk {

void registerKeyOperations(OperationRegistry& registry, KeyController& controller);

}  // namespace quorvex::sdk
