#pragma once
// The JSON forms of the lighting group's records.
// Apart from the operations so that code without the controllers (the event table, the report
// decoder harness) can name them too.
#include <nlohmann/json.hpp>

#include "device/protocol/lighting_protocol.h"

namespace quorvex::proto {

// {area: name | null, open, mode, luminance, speed, direction: name | null, selectStaticColor}
nlohmann::json toJson(const LightingBase& base);
nlohmann::json toJson(const LightingPalette& palette);  // {staticColors: [{R, G, B, H}]}
nlohmann::json toJson(const ColorCorrection& color);    // {R, G, B}
nlohmann::json toJson(const LedColor& led);             // {R, G, B, isCustom}
nlohmann::json toJson(const LedRow& leds);
nlohmann::json toJson(const LedTable& table);

}  // namespace quorvex::proto
