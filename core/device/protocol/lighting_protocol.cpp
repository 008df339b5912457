/*
 * Encodes and decodes the lighting blocks and the per-LED colour pages. Writers start from head(),
 * append a payload from byte 4 and, except for direct drive, wrap the report with answered() so
 * that its reply can be matched. The decoders read from the same byte 4, so both sides depend on
 * one layout. An LED table is flattened first, its page count checked with requireLightingPages,
 * and then sent page by page; the page builders do not check the count themselves.
 */
#include "device/protocol/lighting_protocol.h"

#include <string>

#include "device/protocol/codecs.h"
#include "util/errors.h"

namespace quorvex::proto {

namespace {
constexpr std::uint8_t kGroup = byteOf(CommandGroup::Lighting);
constexpr std::size_t kAreaByte = 2;
constexpr std::size_t kPayload = 4;
constexpr std::size_t kEntrySize = 4;
constexpr std::uint8_t kCustomFlag = 255;
constexpr int kLastOpenState = byteOf(LightingOpenState::Open);

// Shared by the decoder and by lightingOpenCode, so that reading and writing agree on which areas
// have four states.
bool fourStateSwitch(int area, LightingLamp lamp) {
  return lamp == LightingLamp::Double && area == byteOf(LightingArea::Keyboard);
}

Bytes head(std::uint8_t command, LightingArea area, std::size_t third) {
  // Only the low byte is kept: page 256 would go out as page 0, which is why tables are limited to
  // 256 pages.
  return {kGroup, command, byteOf(area), static_cast<std::uint8_t>(third & 0xFF)};
}

void appendEntry(Bytes& out, const LedColor& led) {
  out.insert(out.end(), {led.b, led.g, led.r, led.isCustom ? kCustomFlag : std::uint8_t{0}});
}

// Every queued lighting reply repeats the request's area and its block or page number.
hid::OutReport answered(const Report& r) { return hid::echoing(r, {2, 3}); }

Bytes blockWrite(LightingArea area, LightingDataKind block) { return head(byteOf(ReadWrite::Write), area, byteOf(block)); }
}  // namespace

LightingLamp lampNamed(std::string_view name) {
  return name == kDoubleLighting ? LightingLamp::Double : LightingLamp::Single;
}

std::string_view lampName(LightingLamp lamp) { return lamp == LightingLamp::Double ? kDoubleLighting : kSingleLighting; }

LightingBase lightingBaseData(ByteView r, LightingLamp lamp) {
  LightingBase base;
  base.area = at(r, kAreaByte);
  const int state = at(r, kPayload);
  if (fourStateSwitch(base.area, lamp)) {
    // A byte above Open's own value is read as Open, so the cast never sees a number past the last
    // state.
    base.settings.open = state <= kLastOpenState ? static_cast<LightingOpenState>(state) : LightingOpenState::Open;
  } else {
    base.settings.open = state == 0 ? LightingOpenState::Close : LightingOpenState::Open;
  }
  base.settings.mode = at(r, kPayload + 1);
  base.settings.luminance = at(r, kPayload + 2);
  base.settings.speed = at(r, kPayload + 3);
  base.settings.direction = at(r, kPayload + 4);
  base.settings.selectStaticColor = at(r, kPayload + 5);
  return base;
}

LightingPalette lightingPaletteData(ByteView r) {
  LightingPalette palette;
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    const std::size_t o = kPayload + kEntrySize * i;
    // The wire order is B, G, R, H while the struct starts with r, hence the crossed offsets.
    // Entry 1 starts at byte 8, so r comes from byte 10, g from 9, b from 8 and h from 11.
    palette.staticColors.push_back({at(r, o + 2), at(r, o + 1), at(r, o), at(r, o + 3)});
  }
  return palette;
}

LedRow lightingCustomData(ByteView r) {
  LedRow leds;
  for (std::size_t i = 0; i < kLedsPerPage; ++i) {
    const std::size_t o = kPayload + kEntrySize * i;
    // Only exactly 255 marks a custom colour; a flag of 1 reads as the palette colour.
    leds.push_back({at(r, o + 2), at(r, o + 1), at(r, o), at(r, o + 3) == kCustomFlag});
  }
  return leds;
}

ColorCorrection lightingColorCorrectionData(ByteView r) { return {at(r, kPayload), at(r, kPayload + 1), at(r, kPayload + 2)}; }

// Rounds up: the 126 LEDs of a 6 by 21 matrix give 140 / 15 = 9 pages, and an empty table gives 0.
std::size_t lightingPageCount(std::size_t leds) { return (leds + kLedsPerPage - 1) / kLedsPerPage; }

void requireLightingPages(std::size_t pages) {
  // Exactly 256 pages still pass, because they are numbered 0 to 255.
  if (pages > kMaxLightingPages) throw DeviceError("An LED table holds at most 3840 LEDs (256 pages)");
}

LedRow flattenLedTable(const LedTable& table) {
  LedRow out;
  // Short rows are not padded: after a row of 2 LEDs, the next row starts at index 2, which shifts
  // the page positions of everything behind it.
  for (const LedRow& row : table) out.insert(out.end(), row.begin(), row.end());
  return out;
}

std::uint8_t lightingOpenCode(LightingArea area, LightingLamp lamp, LightingOpenState state) {
  if (fourStateSwitch(byteOf(area), lamp)) return byteOf(state);
  return state == LightingOpenState::Open ? 1 : 0;
}

namespace lightingProtocol {

hid::OutReport getLightingBaseProtocol(LightingArea area, LightingDataKind block) {
  return answered(buildReport(ByteView(head(byteOf(ReadWrite::Read), area, byteOf(block)))));
}

hid::OutReport setLightingBaseProtocol(LightingArea area, const LightingBaseSettings& s, LightingLamp lamp) {
  Bytes bytes = blockWrite(area, LightingDataKind::Base);
  // These six bytes land on bytes 4-9 in the order lightingBaseData reads them.
  bytes.insert(bytes.end(),
               {lightingOpenCode(area, lamp, s.open), s.mode, s.luminance, s.speed, s.direction, s.selectStaticColor});
  return answered(buildReport(ByteView(bytes)));
}

hid::OutReport getLightingPaletteProtocol(LightingArea area) { return getLightingBaseProtocol(area, LightingDataKind::Palette); }

hid::OutReport setLightingPaletteProtocol(LightingArea area, std::span<const PaletteColor> colors) {
  // Fifteen entries of 4 bytes after the 4-byte head fill the 64-byte report exactly, so a
  // sixteenth has no room.
  if (colors.size() > kPaletteMaxEntries) {
    throw DeviceError("A palette write holds at most 15 colours, not " + std::to_string(colors.size()));
  }
  Bytes bytes = blockWrite(area, LightingDataKind::Palette);
  for (const PaletteColor& c : colors) bytes.insert(bytes.end(), {c.b, c.g, c.r, c.h});
  return answered(buildReport(ByteView(bytes)));
}

hid::OutReport getLightingColorCorrectionProtocol(LightingArea area) {
  return getLightingBaseProtocol(area, LightingDataKind::ColorCorrection);
}

hid::OutReport setLightingColorCorrectionProtocol(LightingArea area, const ColorCorrection& color) {
  Bytes bytes = blockWrite(area, LightingDataKind::ColorCorrection);
  bytes.insert(bytes.end(), {color.r, color.g, color.b});
  return answered(buildReport(ByteView(bytes)));
}

hid::OutReport getLightingCustomProtocol(LightingArea area, std::span<const LedColor> leds, std::size_t page) {
  Bytes bytes = head(byteOf(LightingCustomCommand::Custom), area, page);
  // The last page may be short: with 126 LEDs, page 8 carries LEDs 120-125, six entries. A page
  // past the end of the table sends the head alone.
  for (std::size_t i = page * kLedsPerPage; i < leds.size() && i < (page + 1) * kLedsPerPage; ++i) {
    appendEntry(bytes, leds[i]);
  }
  return answered(buildReport(ByteView(bytes)));
}

hid::OutReport getLightingCustom(LightingArea area, std::size_t page) {
  return answered(buildReport(ByteView(head(byteOf(LightingCustomCommand::ReadBack), area, page))));
}

hid::OutReport setLightingDirectDrive(LightingArea area, std::span<const LedColor> entries, std::size_t packet) {
  // The caller passes just this packet's entries, unlike getLightingCustomProtocol, which cuts its
  // page out of the whole table.
  if (entries.size() > kLedsPerPage) {
    throw DeviceError("A direct-drive packet holds at most 15 LEDs, not " + std::to_string(entries.size()));
  }
  Bytes bytes = head(byteOf(LightingCustomCommand::DirectDrive), area, packet);
  for (const LedColor& e : entries) appendEntry(bytes, e);
  // Returned without answered(), because direct drive gets no reply to match.
  return buildReport(ByteView(bytes));
}

}  // namespace lightingProtocol
}  // namespace quorvex::proto
