#pragma once
// Writes a configuration document to the opened keyboard: refuses another keyboard model before
// anything is written, adapts switch settings between switch-library generations, then writes
// every key record (performance, keycodes of both OS modes, advanced key), the lighting and the
// macros, in that order.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "device/sdk/device_sdk.h"

namespace quorvex::services {

// What the import compares the file with. Members left empty are read from the keyboard.
struct ImportTarget {
  std::optional<std::string> isAxisStatus;  // "v1" or "v2"
  std::optional<int> pid;
  std::optional<int> vid;
  // The keyboard model's current key records, one flat list (used only when the switch-library
  // generations differ).
  std::optional<nlohmann::json> currentKeys;
};

// `inner` as validateConfigDocument returns it. Fails with "导入的键盘型号与当前键盘型号不一致" for
// another model, before any write. Within the key loop a failed step is logged and the loop
// goes on (a failed OS switch ends the loop); a failed lighting or macro write ends the import
// with {success: false, error}. Otherwise {success: true}. Progress records {step "import",
// current, total, percentage} follow the key records.
Awaitable<nlohmann::json> importConfigDocument(sdk::DeviceSdk& sdk, nlohmann::json inner, ImportTarget target = {},
                                               sdk::ProgressFn progress = {});

// Switch-library adaptation of the file's key records (flat) to the keyboard's generation, by
// position in the two lists. Changes nothing unless both generations are "v1" or "v2" and differ.
void adaptSwitchLibrary(nlohmann::json& fileKeys, const nlohmann::json& currentKeys, const std::string& fileAxis,
                        const std::string& keyboardAxis);

}  // namespace quorvex::services
