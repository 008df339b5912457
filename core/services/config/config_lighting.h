#pragma once
// The lighting part of a configuration document: the `v2light` entries of every area and the
// keyboard area's per-key colours.
#include <nlohmann/json.hpp>

#include "device/sdk/device_sdk.h"
#include "services/config/config_ops.h"

namespace quorvex::services {

struct LightingExport {
  nlohmann::json areas = nlohmann::json::object();  // the `v2light` member
  nlohmann::json keyboardTable;                     // 6 x 21 colour entries, or null

  // A key record's `customLight`: the keyboard area's entry at the position, or unlit.
  nlohmann::json keyColour(int row, int col) const;
};

// Reads the keyboard area's base (with this keyboard's lamp) and per-key colours, and for
// keyboards with decorative areas the base and colours of the first min(areas - 1, 5) of them.
// A failed read fails the export.
Awaitable<LightingExport> exportLighting(sdk::DeviceSdk& sdk);

// Writes every `v2light` entry that has `customLight`: its base and its per-key colours, one
// after another; each write is counted in `tally`, a failed one does not stop the rest.
Awaitable<void> importLighting(sdk::DeviceSdk& sdk, const nlohmann::json& v2light, WriteTally& tally);

}  // namespace quorvex::services
