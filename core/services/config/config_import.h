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

// The parts of a configuration an import writes; all of them unless the user chose.
struct ImportSections {
  bool layers = true;        // the keycodes of both OS modes
  bool performance = true;   // travels and switch settings
  bool advancedKeys = true;
  bool macros = true;
  bool lighting = true;
  bool anyKeyPart() const { return layers || performance || advancedKeys; }
};

// From a list of section names ("layers", "performance", "advancedKeys", "macros", "lighting");
// null means all. Throws DeviceError for anything else, before anything is written.
ImportSections importSectionsFrom(const nlohmann::json& names);

// What the import compares the file with. Members left empty are read from the keyboard.
struct ImportTarget {
  std::optional<std::string> isAxisStatus;  // "v1" or "v2"
  std::optional<int> pid;
  std::optional<int> vid;
  // The keyboard model's current key records, one flat list (used only when the switch-library
  // generations differ).
  std::optional<nlohmann::json> currentKeys;
  ImportSections sections;
};

// `inner` as validateConfigDocument returns it (the whole document checked before the first
// write). Fails with "导入的键盘型号与当前键盘型号不一致" for another model, before any write. Only
// the chosen sections are written. Every write is awaited and counted; a failed one is logged and
// the import goes on (a failed OS switch ends the key loop). The result is {success, writes,
// failed} with `error` (the first failure's text) when something failed; success only when every
// write succeeded. Progress records {step "import", current, total, percentage} follow the key
// records.
Awaitable<nlohmann::json> importConfigDocument(sdk::DeviceSdk& sdk, nlohmann::json inner, ImportTarget target = {},
                                               sdk::ProgressFn progress = {});

// What a file holds, for a preview before importing it: the model, firmware and protocol version
// it came from, when it was exported, and how much of each section it carries. `opened` is the
// open keyboard's device record (or null), for `sameModel`.
nlohmann::json summarizeConfigDocument(const nlohmann::json& inner, const nlohmann::json& opened);

// Switch-library adaptation of the file's key records (flat) to the keyboard's generation, by
// position in the two lists. Changes nothing unless both generations are "v1" or "v2" and differ.
void adaptSwitchLibrary(nlohmann::json& fileKeys, const nlohmann::json& currentKeys, const std::string& fileAxis,
                        const std::string& keyboardAxis);

}  // namespace quorvex::services
