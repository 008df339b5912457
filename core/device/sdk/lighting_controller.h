#pragma once
// Lighting group (5): base blocks, palette, colour correction and per-LED tables, as typed
// records. Every method fails as its exchange does ("timeout" after the transport's attempts, a
// transport error); the reads the lighting page polls (the base block and the LED tables) log
// their failure first. The group's operations by name, which hand those reads' failures back as
// {error: text}, are in operations/lighting_operations.h.
#include <cstddef>
#include <vector>

#include "device/protocol/lighting_protocol.h"
#include "device/sdk/device_base.h"

namespace quorvex::sdk {

class LightingController {
 public:
  explicit LightingController(DeviceBase& base) : base_(base) {}

  // An area's base block, its switch state read for `lamp`. `block` is the block the request
  // names; whatever it is, the reply is read as a base block.
  Awaitable<proto::LightingBase> getLightingBase(proto::LightingArea area,
                                                 proto::LightingLamp lamp = proto::LightingLamp::Single,
                                                 proto::LightingDataKind block = proto::LightingDataKind::Base);
  // Writes an area's base block with the switch state coded for `lamp`; the keyboard's reply is
  // read for `replyLamp`.
  Awaitable<proto::LightingBase> setLightingBase(proto::LightingArea area, proto::LightingBaseSettings settings,
                                                 proto::LightingLamp lamp, proto::LightingLamp replyLamp);
  Awaitable<proto::LightingBase> setLightingBase(proto::LightingArea area, proto::LightingBaseSettings settings,
                                                 proto::LightingLamp lamp) {
    return setLightingBase(area, settings, lamp, lamp);
  }
  // The eight palette colours.
  Awaitable<proto::LightingPalette> getLightingPalette(proto::LightingArea area);
  // Writes up to 15 colours (more are refused before sending); the result is the eight the
  // keyboard answers with.
  Awaitable<proto::LightingPalette> setLightingPalette(proto::LightingArea area, std::vector<proto::PaletteColor> colors);
  Awaitable<proto::ColorCorrection> getLightingColorCorrection(proto::LightingArea area);
  Awaitable<proto::ColorCorrection> setLightingColorCorrection(proto::LightingArea area, proto::ColorCorrection color);

  // The Keyboard area's 6 x 21 table as shown.
  Awaitable<proto::LedTable> getLightingCustom();
  // A decoration area's rows x cols table as shown. A table of more than 256 pages is refused.
  Awaitable<proto::LedTable> getDecorate1Custom(proto::LightingArea area, std::size_t rows, std::size_t cols);
  // Queues the 9 page writes of a key matrix table at once and returns the number written once
  // every page has its reply. A page that fails is logged and the whole write then fails naming
  // how many pages the keyboard took; nothing retries it.
  Awaitable<std::size_t> setLightingCustom(proto::LightingArea area, proto::LedTable table);
  // The same for a decoration area: one page per 15 LEDs of the table.
  Awaitable<std::size_t> setDecorate1Custom(proto::LightingArea area, proto::LedTable table);
  // One unacknowledged packet per 15 LEDs, in order. A packet the transport does not take stops
  // the stream and fails the call.
  Awaitable<void> setLightingDirectDrive(proto::LightingArea area, proto::LedTable table);

 private:
  Awaitable<proto::LedTable> readTable(proto::LightingArea area, std::size_t rows, std::size_t cols, std::size_t pages);
  Awaitable<std::size_t> writePages(proto::LightingArea area, proto::LedRow leds, std::size_t pages);

  DeviceBase& base_;
};

}  // namespace quorvex::sdk
