#pragma once
// Lighting group (5): per area a base block, a palette and a colour correction, and per-LED
// colour tables sent and read 15 LEDs a page.
//   block read      5 1 <area> <block>                       ^ 5 1 <area> <block> <payload>
//   block write     5 2 <area> <block> <payload>             ^ 5 2 <area> <block> <payload>
//   read-back page  5 3 <area> <page>                        ^ 5 3 <area> <page> entry x 15
//   custom page     5 4 <area> <page> entry x (up to 15)     ^ 5 4 <area> <page> entry x 15
//   direct drive    5 5 <area> <packet> entry x (up to 15)   (no reply)
// Blocks: Base 0 (open, mode, luminance, speed, direction, selectStaticColor), Palette 1 (entries
// B G R H), ColorCorrection 2 (R G B: the one colour in this order). An LED entry is B G R flag,
// flag 255 for a custom colour. Page p holds LEDs 15p .. 15p+14 of the table read row-major.
//
// Builders take the records callers use ({area, config, data, lamp}, LED tables as lists of rows
// of {R, G, B, isCustom}); numeric fields are written as their low eight bits and a missing field
// as 0, an unknown area or state name as 0.
#include <cstddef>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

inline constexpr std::string_view kSingleLighting = "SingleLighting";
inline constexpr std::string_view kDoubleLighting = "DoubleLighting";

inline constexpr std::size_t kLedsPerPage = 15;
inline constexpr std::size_t kPaletteEntries = 8;
// The most palette entries one write report holds.
inline constexpr std::size_t kPaletteMaxEntries = 15;
// The key matrix's LED table.
inline constexpr std::size_t kKeyboardLightingRows = 6;
inline constexpr std::size_t kKeyboardLightingCols = 21;
inline constexpr std::size_t kKeyboardLightingPages = 9;

// lightingBaseData: {area, open, mode, luminance, speed, direction, selectStaticColor}. The switch
// state byte reads as four states only for the keyboard area of a double-lighting keyboard.
nlohmann::json lightingBaseData(ByteView reply, std::string_view lamp);
// lightingPaletteData: {staticColors: 8 x {R, G, B, H}} from byte 4, each entry B, G, R, H.
nlohmann::json lightingPaletteData(ByteView reply);
// lightingCustomData: 15 x {R, G, B, isCustom} from byte 4, each entry B, G, R, flag (255 = custom).
nlohmann::json lightingCustomData(ByteView reply);
// lightingColorCorrectionData: {R, G, B} from bytes 4, 5, 6.
nlohmann::json lightingColorCorrectionData(ByteView reply);

// Number of pages of a table of `leds` LEDs.
std::size_t lightingPageCount(std::size_t leds);
// The entries of an LED table row-major. A table is a list of rows; a row that is itself an entry
// (a flat list) counts as one entry. Throws DeviceError for anything else.
std::vector<nlohmann::json> flattenLedTable(const nlohmann::json& table);
// The switch state code of a base write: four states for the Keyboard area with lamp
// "DoubleLighting", otherwise Close 0 and Open 1; any other name 0.
std::uint8_t lightingOpenCode(std::string_view area, std::string_view lamp, std::string_view state);

namespace lightingProtocol {

using proto::lightingBaseData;
using proto::lightingColorCorrectionData;
using proto::lightingCustomData;
using proto::lightingPaletteData;

// Read of any block: {area, config} with config "Base", "Palette" or "ColorCorrection".
hid::OutReport getLightingBaseProtocol(const nlohmann::json& request);
// Base write: {area, config, data: {open, mode, luminance, speed, direction, selectStaticColor}, lamp}.
hid::OutReport setLightingBaseProtocol(const nlohmann::json& request);
hid::OutReport getLightingPaletteProtocol(const nlohmann::json& request);
// {area, data: {staticColors: [{R, G, B, H}]}}; throws DeviceError for more than 15 entries.
hid::OutReport setLightingPaletteProtocol(const nlohmann::json& request);
hid::OutReport getLightingColorCorrectionProtocol(const nlohmann::json& request);
// {area, data: {R, G, B}}.
hid::OutReport setLightingColorCorrectionProtocol(const nlohmann::json& request);
// One custom-colour page write of {area, data: LED table}: LEDs 15 page .. 15 page + 14.
hid::OutReport getLightingCustomProtocol(const nlohmann::json& request, std::size_t page);
// The read-back request of one page.
hid::OutReport getLightingCustom(std::string_view area, std::size_t page);
// One direct-drive packet of up to 15 entries; throws DeviceError for more.
hid::OutReport setLightingDirectDrive(std::string_view area, const std::vector<nlohmann::json>& entries,
                                      std::size_t packet);

}  // namespace lightingProtocol
}  // namespace quorvex::proto
