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
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "device/protocol/enums.h"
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
inline constexpr std::size_t kMaxLightingPages = 256;

// The keyboard's kind of lighting. With double lighting the Keyboard area's switch has four
// states (LightingOpenState); every other area, and every area of single lighting, has two.
enum class LightingLamp { Single, Double };
// Double for "DoubleLighting", Single for any other name.
LightingLamp lampNamed(std::string_view name);
std::string_view lampName(LightingLamp lamp);

// The settings of a base block. Bytes travel as given.
struct LightingBaseSettings {
  LightingOpenState open = LightingOpenState::Close;
  std::uint8_t mode = 0;
  std::uint8_t luminance = 0;
  std::uint8_t speed = 0;
  std::uint8_t direction = 0;  // a LightingDirection; other bytes name no direction
  std::uint8_t selectStaticColor = 0;
  bool operator==(const LightingBaseSettings&) const = default;
};

// A base block as the keyboard reports it.
struct LightingBase {
  std::uint8_t area = 0;  // a LightingArea; other bytes name no area
  LightingBaseSettings settings;
  bool operator==(const LightingBase&) const = default;
};

struct PaletteColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t h = 0;
  bool operator==(const PaletteColor&) const = default;
};

struct LightingPalette {
  std::vector<PaletteColor> staticColors;  // 8 read; a write takes up to 15
  bool operator==(const LightingPalette&) const = default;
};

struct ColorCorrection {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const ColorCorrection&) const = default;
};

// One LED of a colour table: a custom colour, or (isCustom false) the selected palette colour.
struct LedColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool isCustom = false;
  bool operator==(const LedColor&) const = default;
};
using LedRow = std::vector<LedColor>;
// Rows of LEDs; pages take the LEDs row-major, whatever the rows' lengths.
using LedTable = std::vector<LedRow>;

// The switch state byte reads as four states only for the Keyboard area of double lighting;
// otherwise 0 is Close and anything else Open.
LightingBase lightingBaseData(ByteView reply, LightingLamp lamp);
// Eight entries from byte 4, each B, G, R, H.
LightingPalette lightingPaletteData(ByteView reply);
// Fifteen entries from byte 4, each B, G, R, flag (255 = custom).
LedRow lightingCustomData(ByteView reply);
// R, G, B from bytes 4, 5, 6.
ColorCorrection lightingColorCorrectionData(ByteView reply);

// Number of pages of a table of `leds` LEDs.
std::size_t lightingPageCount(std::size_t leds);
// Page numbers travel in one byte: throws DeviceError "An LED table holds at most 3840 LEDs (256
// pages)" for a table of more pages.
void requireLightingPages(std::size_t pages);
// The LEDs of a table row-major.
LedRow flattenLedTable(const LedTable& table);
// The switch state byte of a base write: the four states for the Keyboard area of double
// lighting, otherwise Open 1 and any other state 0.
std::uint8_t lightingOpenCode(LightingArea area, LightingLamp lamp, LightingOpenState state);

namespace lightingProtocol {

using proto::lightingBaseData;
using proto::lightingColorCorrectionData;
using proto::lightingCustomData;
using proto::lightingPaletteData;

// Read of any block; `block` travels as given (the reply of any block is answered alike).
hid::OutReport getLightingBaseProtocol(LightingArea area, LightingDataKind block = LightingDataKind::Base);
// Base write; `lamp` decides the switch state byte.
hid::OutReport setLightingBaseProtocol(LightingArea area, const LightingBaseSettings& settings, LightingLamp lamp);
hid::OutReport getLightingPaletteProtocol(LightingArea area);
// Throws DeviceError for more than 15 colours; nothing is then sent.
hid::OutReport setLightingPaletteProtocol(LightingArea area, std::span<const PaletteColor> colors);
hid::OutReport getLightingColorCorrectionProtocol(LightingArea area);
hid::OutReport setLightingColorCorrectionProtocol(LightingArea area, const ColorCorrection& color);
// One custom-colour page write of LEDs 15 page .. 15 page + 14 of `leds` (row-major).
hid::OutReport getLightingCustomProtocol(LightingArea area, std::span<const LedColor> leds, std::size_t page);
// The read-back request of one page.
hid::OutReport getLightingCustom(LightingArea area, std::size_t page);
// One direct-drive packet of up to 15 entries; throws DeviceError for more.
hid::OutReport setLightingDirectDrive(LightingArea area, std::span<const LedColor> entries, std::size_t packet);

}  // namespace lightingProtocol
}  // namespace quorvex::proto
