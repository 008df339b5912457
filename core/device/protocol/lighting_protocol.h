#pragma once
// Lighting replies (group 5): decoders of the base block, the palette and per-LED colour pages.
#include <string_view>

#include <nlohmann/json.hpp>

#include "device/protocol/report.h"

namespace quorvex::proto {

inline constexpr std::string_view kSingleLighting = "SingleLighting";
inline constexpr std::string_view kDoubleLighting = "DoubleLighting";

// lightingBaseData: {area, open, mode, luminance, speed, direction, selectStaticColor}. The switch
// state byte reads as four states only for the keyboard area of a double-lighting keyboard.
nlohmann::json lightingBaseData(ByteView reply, std::string_view lamp);
// lightingPaletteData: {staticColors: 8 x {R, G, B, H}} from byte 4, each entry B, G, R, H.
nlohmann::json lightingPaletteData(ByteView reply);
// lightingCustomData: 15 x {R, G, B, isCustom} from byte 4, each entry B, G, R, flag (255 = custom).
nlohmann::json lightingCustomData(ByteView reply);

}  // namespace quorvex::proto
