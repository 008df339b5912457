/*
 * Turns the lighting records into JSON. Area, open state and direction are written by name,
 * colours as objects with capital channel keys, and LED tables as nested lists that keep the row
 * structure.
 */
#include "device/sdk/operations/lighting_json.h"

#include <string>
#include <utility>

#include "device/protocol/enums.h"

namespace quorvex::proto {

namespace {

// A value without a name in the table gives null, so an unexpected number does not make the
// conversion fail. The name is copied into a string for JSON to own.
nlohmann::json nameOrNull(const EnumTable& table, int value) {
  const auto name = enumName(table, value);
  return name ? nlohmann::json(std::string(*name)) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json toJson(const LightingBase& base) {
  const LightingBaseSettings& s = base.settings;
  return {{"area", nameOrNull(LightingAreaTable, base.area)},
          {"open", std::string(enumName(s.open))},
          {"mode", s.mode},
          {"luminance", s.luminance},
          {"speed", s.speed},
          {"direction", nameOrNull(LightingDirectionTable, s.direction)},
          {"selectStaticColor", s.selectStaticColor}};
}

nlohmann::json toJson(const LightingPalette& palette) {
  nlohmann::json colors = nlohmann::json::array();
  for (const PaletteColor& c : palette.staticColors) colors.push_back({{"R", c.r}, {"G", c.g}, {"B", c.b}, {"H", c.h}});
  return {{"staticColors", std::move(colors)}};
}

nlohmann::json toJson(const ColorCorrection& color) { return {{"R", color.r}, {"G", color.g}, {"B", color.b}}; }

nlohmann::json toJson(const LedColor& led) {
  return {{"R", led.r}, {"G", led.g}, {"B", led.b}, {"isCustom", led.isCustom}};
}

nlohmann::json toJson(const LedRow& leds) {
  // Starting from an array makes an empty row [] and not null.
  nlohmann::json list = nlohmann::json::array();
  for (const LedColor& led : leds) list.push_back(toJson(led));
  return list;
}

nlohmann::json toJson(const LedTable& table) {
  // Rows may differ in length; none is padded.
  nlohmann::json rows = nlohmann::json::array();
  for (const LedRow& row : table) rows.push_back(toJson(row));
  return rows;
}

}  // namespace quorvex::proto
