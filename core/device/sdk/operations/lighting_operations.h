#pragma once
// The lighting group by name, and the JSON forms of its records.
//
// Requests are records as the lighting page holds them ({area, config, data, lamp}; LED tables as
// lists of rows of {R, G, B, isCustom}, where a row that is itself a record counts as a row of
// one). An area is given by name or number and is the Keyboard area when absent; an area the
// keyboard cannot have is refused, so that a misspelt name never writes the key matrix's
// settings. Numeric fields are written as their low eight bits and a missing one as 0; an unknown
// state, direction or block name as 0. Reads that the page polls (the base block and the LED
// tables) hand a failed exchange back as {error: text} instead of failing; the other operations
// fail with the exchange's failure.
#include <nlohmann/json.hpp>

#include "device/sdk/lighting_controller.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/args.h"
#include "device/sdk/operations/lighting_json.h"

namespace quorvex::sdk {

void registerLightingOperations(OperationRegistry& registry, LightingController& controller);

// The readers of the group's request records.
proto::LightingArea lightingAreaOf(const Arg& request);
// The record's "data" as base settings, all 0 when absent.
proto::LightingBaseSettings lightingBaseSettingsOf(const Arg& request);
// The record's data.staticColors, none when absent.
std::vector<proto::PaletteColor> paletteColorsOf(const Arg& request);
proto::ColorCorrection colorCorrectionOf(const Arg& request);
proto::LedTable ledTableFrom(const Arg& table);

// setLightingBase's arguments ({area, config, data, lamp}, reply lamp?).
struct LightingBaseWrite {
  proto::LightingArea area = proto::LightingArea::Keyboard;
  proto::LightingBaseSettings settings;
  proto::LightingLamp lamp = proto::LightingLamp::Single;       // the switch state's coding
  proto::LightingLamp replyLamp = proto::LightingLamp::Single;  // how the reply is read
};
LightingBaseWrite lightingBaseWriteOf(const Args& args);
// setLightingCustom's or setDecorate1Custom's request ({area, data}); a decoration area's table
// may be absent (nothing to write), the key matrix's may not.
struct LightingTableWrite {
  proto::LightingArea area = proto::LightingArea::Keyboard;
  proto::LedTable table;
};
LightingTableWrite lightingTableWriteOf(const Arg& request, bool decoration);

}  // namespace quorvex::sdk
