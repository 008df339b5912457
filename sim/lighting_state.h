#pragma once
// Firmware of the Lighting command group (5) of a virtual keyboard. Per profile and per lighting
// area (the areas the Global group's area query reports) it keeps a base block, an 8-entry palette,
// a colour correction and a custom LED table, and it tracks what the LEDs show.
//
//   5 1 area block             ^ 5 1 area block payload      block 0 base, 1 palette, 2 correction
//   5 2 area block payload     ^ 5 2 area block payload      the block as stored
//   5 3 area page              ^ 5 3 area page entry x 15    the colours shown
//   5 4 area page entry x 15   ^ 5 4 area page entry x 15    the custom entries as stored
//   5 5 area packet entry x 15 (no reply)                    the colours shown change
//
// Base payload: open, mode, luminance, speed, direction, selected palette entry. The switch code
// of the key matrix of a double-lighting keyboard has four states (0 off, 1 lower, 2 upper, 3
// both; anything above 3 is stored as 3); every other area stores 0 or 1. Luminance and speed
// are held to 100, a direction other than 0 and 1 is stored as 0. Palette entries are B G R H;
// a palette write stores the first eight entries of the report. The correction is R G B. LED
// entries are B G R flag, flag 255 for a custom colour.
//
// An LED shows its custom colour when it has one, else the area's selected palette colour, and
// nothing while the area is switched off. Direct drive overrides what the LEDs show until the
// area's base block, palette or LEDs are written, or the profile changes. An area the model does
// not have, or a page past an area's table, is answered with zeros and stores nothing; an unknown
// block or sub-command gets the request's head or no reply.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/frame/report.h"
#include "sim/firmware.h"
#include "sim/global_setting_state.h"
#include "sim/keyboard_model.h"
#include "sim/lighting_firmware.h"

namespace quorvex::sim {

using LedEntry = std::array<std::uint8_t, 4>;  // B, G, R, flag

struct LightingAreaSettings {
  std::array<std::uint8_t, 6> base{};
  std::array<std::uint8_t, 32> palette{};  // 8 x B, G, R, H
  std::array<std::uint8_t, 3> correction{};
  std::vector<LedEntry> leds;  // rows x cols, row-major
};

struct LightingState {
  explicit LightingState(const KeyboardModel& model);

  std::vector<LightingAreaSpec> areas;  // the key matrix (6 x 21) first
  bool doubleLighting = false;
  // [profile][position in `areas`]
  std::array<std::vector<LightingAreaSettings>, kProfileCount> profiles;
  // [position in `areas`][LED]: colours set by direct drive, for the profile `drivenProfile`.
  std::vector<std::vector<std::optional<LedEntry>>> driven;
  int drivenProfile = 0;
};

// The factory settings of one area.
LightingAreaSettings factoryLightingArea(const LightingAreaSpec& area, bool doubleLighting);

// The replies of the keyboard to one Lighting request.
std::vector<proto::Report> answerLightingGroup(LightingState& state, const CommonFirmwareState& common,
                                               const proto::Report& request);
// Applies a lighting key to the key matrix of the current profile; the report the keyboard then
// sends on its own.
proto::Report applyLightingKey(LightingState& state, const CommonFirmwareState& common, LightingKey key);

}  // namespace quorvex::sim
