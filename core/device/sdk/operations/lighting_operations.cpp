/*
 * Registers the lighting operations and turns their loosely filled requests into typed records. A
 * handler reads the area, lamps, settings, colours or LED table with the readers below and hands
 * them to a free coroutine that awaits the controller and builds the JSON result. Three reads, of
 * the base settings and the two custom tables, return a caught failure as an error object, while
 * palette and colour correction reads and the writes let it propagate. The controller is held by
 * reference and must outlive the handlers.
 */
#include "device/sdk/operations/lighting_operations.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace quorvex::sdk {

using nlohmann::json;

namespace {

// A numeric field as the report byte holds it: its low eight bits, 0 when missing.
std::uint8_t byteField(const Arg& record, const char* name) {
  // Going through an unsigned 64-bit value makes the cut well defined for negatives: 300 gives 44
  // and -1 gives 255.
  const Arg f = record.opt(name);
  return f.present() ? static_cast<std::uint8_t>(static_cast<std::uint64_t>(f.integer()) & 0xFF) : 0;
}

// An enumerated field given by member name or by number; an unknown name gives 0.
std::uint8_t memberOf(const Arg& record, const char* name, const proto::EnumTable& table) {
  // Text goes through the table; a number or a missing field falls through to byteField, so 258
  // gives 2 and no field gives 0.
  const Arg f = record.opt(name);
  if (f.isText()) return static_cast<std::uint8_t>(proto::enumValue(table, f.text()).value_or(0));
  return byteField(record, name);
}

// Missing channels count as 0, so {R: 255} is plain red with isCustom false.
proto::LedColor ledFrom(const Arg& entry) {
  if (!entry.isRecord()) entry.fail("is not a record {R, G, B, isCustom}");
  proto::LedColor led;
  led.r = byteField(entry, "R");
  led.g = byteField(entry, "G");
  led.b = byteField(entry, "B");
  const Arg custom = entry.opt("isCustom");
  led.isCustom = custom.isNumber() && custom.boolean();  // true or non-zero; anything else is not custom
  return led;
}

proto::LightingLamp lampOf(const Arg& lamp) {
  return lamp.present() ? proto::lampNamed(lamp.text()) : proto::LightingLamp::Single;
}

json failureValue(const std::string& what) { return json{{"error", what}}; }

// Free coroutines: a suspended call owns everything it uses.
Awaitable<json> getLightingBase(LightingController& c, proto::LightingArea area, proto::LightingLamp lamp,
                                proto::LightingDataKind block) {
  // Only the awaited read and its conversion are guarded; the request fields are read in the
  // handler, outside this try. The text is copied because what() is valid only as long as the
  // exception lives.
  std::string failure;
  try {
    const proto::LightingBase base = co_await c.getLightingBase(area, lamp, block);
    co_return proto::toJson(base);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  co_return failureValue(failure);
}

// lamp belongs to the write and replyLamp to decoding the answer, so the two may differ. Failures
// are not caught here and reach the caller as a failed call.
Awaitable<json> setLightingBase(LightingController& c, proto::LightingArea area, proto::LightingBaseSettings settings,
                                proto::LightingLamp lamp, proto::LightingLamp replyLamp) {
  co_return proto::toJson(co_await c.setLightingBase(area, settings, lamp, replyLamp));
}

Awaitable<json> getLightingPalette(LightingController& c, proto::LightingArea area) {
  co_return proto::toJson(co_await c.getLightingPalette(area));
}

Awaitable<json> setLightingPalette(LightingController& c, proto::LightingArea area,
                                   std::vector<proto::PaletteColor> colors) {
  // The result is the palette the controller returns, which can be shorter than the list sent: up
  // to 15 colours go in, 8 come back.
  co_return proto::toJson(co_await c.setLightingPalette(area, std::move(colors)));
}

Awaitable<json> getLightingColorCorrection(LightingController& c, proto::LightingArea area) {
  co_return proto::toJson(co_await c.getLightingColorCorrection(area));
}

Awaitable<json> setLightingColorCorrection(LightingController& c, proto::LightingArea area,
                                           proto::ColorCorrection color) {
  co_return proto::toJson(co_await c.setLightingColorCorrection(area, color));
}

Awaitable<json> getLightingCustom(LightingController& c) {
  std::string failure;
  try {
    const proto::LedTable table = co_await c.getLightingCustom();
    co_return proto::toJson(table);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  co_return failureValue(failure);
}

// The size check sits before the try, so an oversized table fails the call itself, whereas a
// failure during the read comes back as an error object.
Awaitable<json> getDecorate1Custom(LightingController& c, proto::LightingArea area, std::size_t rows,
                                   std::size_t cols) {
  // A table too large to address is refused, not read.
  proto::requireLightingPages(proto::lightingPageCount(rows * cols));
  std::string failure;
  try {
    const proto::LedTable table = co_await c.getDecorate1Custom(area, rows, cols);
    co_return proto::toJson(table);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  co_return failureValue(failure);
}

Awaitable<json> setLightingCustom(LightingController& c, proto::LightingArea area, proto::LedTable table) {
  // The result is built only after the controller has finished, so a page count is returned only
  // for a completed write.
  const std::size_t pages = co_await c.setLightingCustom(area, std::move(table));
  co_return json{{"pages", pages}};
}

Awaitable<json> setDecorate1Custom(LightingController& c, proto::LightingArea area, proto::LedTable table) {
  const std::size_t pages = co_await c.setDecorate1Custom(area, std::move(table));
  co_return json{{"pages", pages}};
}

// size plays no part in the write; it is carried in the frame and returned once the write has
// completed.
Awaitable<json> setLightingDirectDrive(LightingController& c, proto::LightingArea area, proto::LedTable table,
                                       json size) {
  co_await c.setLightingDirectDrive(area, std::move(table));
  co_return size;
}

// The table of the record's "data"; empty when absent.
proto::LedTable tableOf(const Arg& request) {
  const Arg data = request.opt("data");
  return data.present() ? ledTableFrom(data) : proto::LedTable{};
}

}  // namespace

// A missing area means the keyboard; a given one is resolved through the area table.
proto::LightingArea lightingAreaOf(const Arg& request) {
  const Arg area = request.opt("area");
  return area.present() ? static_cast<proto::LightingArea>(area.member(proto::LightingAreaTable))
                        : proto::LightingArea::Keyboard;
}

// Builds a complete settings block, not a patch. Without data the record's defaults are returned;
// with data, each field left out becomes 0 or Close. For example {mode: 3} gives Close, mode 3 and
// 0 for luminance, speed, direction and colour, so a caller who wants to keep the other values
// must send them too.
proto::LightingBaseSettings lightingBaseSettingsOf(const Arg& request) {
  proto::LightingBaseSettings s;
  const Arg data = request.opt("data");
  if (!data.present()) return s;
  const Arg open = data.opt("open");
  // A state is named; anything else writes the closed state.
  s.open = open.isText() ? static_cast<proto::LightingOpenState>(
                               proto::enumValue(proto::LightingOpenStateTable, open.text()).value_or(0))
                         : proto::LightingOpenState::Close;
  s.mode = byteField(data, "mode");
  s.luminance = byteField(data, "luminance");
  s.speed = byteField(data, "speed");
  s.direction = memberOf(data, "direction", proto::LightingDirectionTable);
  s.selectStaticColor = byteField(data, "selectStaticColor");
  return s;
}

std::vector<proto::PaletteColor> paletteColorsOf(const Arg& request) {
  std::vector<proto::PaletteColor> colors;
  const Arg data = request.opt("data");
  // When data is absent it stands in for the list as well, so the single presence check below
  // covers both cases.
  const Arg list = data.present() ? data.opt("staticColors") : data;
  if (!list.present()) return colors;
  // Order is kept and the count is not limited here; a channel left out becomes 0.
  for (const Arg& c : list.items()) colors.push_back({byteField(c, "R"), byteField(c, "G"), byteField(c, "B"), byteField(c, "H")});
  return colors;
}

proto::ColorCorrection colorCorrectionOf(const Arg& request) {
  const Arg data = request.opt("data");
  if (!data.present()) return {};
  return {byteField(data, "R"), byteField(data, "G"), byteField(data, "B")};
}

// Accepts two row forms, which may be mixed: a record is a row of one LED, a list is a row of its
// entries. [{R: 1}, [{G: 2}, {B: 3}]] gives rows of one and two LEDs. Rows are not padded or
// checked for equal length.
proto::LedTable ledTableFrom(const Arg& table) {
  proto::LedTable out;
  for (const Arg& row : table.items()) {
    if (row.isRecord()) {
      out.push_back({ledFrom(row)});
    } else if (row.isList()) {
      proto::LedRow leds;
      for (const Arg& entry : row.items()) leds.push_back(ledFrom(entry));
      out.push_back(std::move(leds));
    } else {
      row.fail("is not a row of {R, G, B, isCustom}");
    }
  }
  return out;
}

// The request's own lamp goes with the write, the second argument with decoding the reply. Neither
// is derived from the other: with only the request's lamp set to DoubleLighting, the reply is
// still decoded as Single.
LightingBaseWrite lightingBaseWriteOf(const Args& args) {
  const Arg request = args.record();
  const Arg lamp = request.opt("lamp");
  LightingBaseWrite w;
  w.area = lightingAreaOf(request);
  w.lamp = lamp.isText() ? proto::lampNamed(lamp.text()) : proto::LightingLamp::Single;
  w.replyLamp = lampOf(args.at(1));
  w.settings = lightingBaseSettingsOf(request);
  return w;
}

// A decoration write may come without data and then carries an empty table; a keyboard write asks
// for the field outright.
LightingTableWrite lightingTableWriteOf(const Arg& request, bool decoration) {
  LightingTableWrite w;
  w.area = lightingAreaOf(request);
  w.table = decoration ? tableOf(request) : ledTableFrom(request.field("data"));
  return w;
}

void registerLightingOperations(OperationRegistry& registry, LightingController& c) {
  constexpr const char* kBase = "{area, open, mode, luminance, speed, direction, selectStaticColor}";
  addOperation(registry, "getLightingBase",
               "({area, config: \"Base\"}, lamp?: \"SingleLighting\" (default) | \"DoubleLighting\")",
               "{area, open, mode, luminance, speed, direction, selectStaticColor} | {error: text}",
               [&c](Args args, ProgressFn) {
                 const Arg request = args.record();
                 const proto::LightingArea area = lightingAreaOf(request);
                 // The base read is the one operation here that looks at config; elsewhere the
                 // word only appears in argument texts. An unknown name or a missing field gives
                 // block 0.
                 const auto block = static_cast<proto::LightingDataKind>(memberOf(request, "config", proto::LightingDataKindTable));
                 return getLightingBase(c, area, lampOf(args.at(1)), block);
               });
  addOperation(registry, "setLightingBase",
               "({area, config: \"Base\", data: {open, mode, luminance, speed, direction, selectStaticColor}, lamp}, "
               "lamp?: decodes the reply, \"SingleLighting\" (default) | \"DoubleLighting\")",
               kBase, [&c](Args args, ProgressFn) {
                 const LightingBaseWrite w = lightingBaseWriteOf(args);
                 return setLightingBase(c, w.area, w.settings, w.lamp, w.replyLamp);
               });
  addOperation(registry, "getLightingPalette", "({area, config: \"Palette\"})", "{staticColors: 8 x {R, G, B, H}}",
               [&c](Args args, ProgressFn) { return getLightingPalette(c, lightingAreaOf(args.record())); });
  addOperation(registry, "setLightingPalette", "({area, config: \"Palette\", data: {staticColors: up to 15 {R, G, B, H}}})",
               "{staticColors: 8 x {R, G, B, H}}", [&c](Args args, ProgressFn) {
                 const Arg request = args.record();
                 const proto::LightingArea area = lightingAreaOf(request);
                 return setLightingPalette(c, area, paletteColorsOf(request));
               });
  addOperation(registry, "getLightingColorCorrection", "({area, config: \"ColorCorrection\"})", "{R, G, B}",
               [&c](Args args, ProgressFn) { return getLightingColorCorrection(c, lightingAreaOf(args.record())); });
  addOperation(registry, "setLightingColorCorrection", "({area, config: \"ColorCorrection\", data: {R, G, B}})",
               "{R, G, B}", [&c](Args args, ProgressFn) {
                 const Arg request = args.record();
                 const proto::LightingArea area = lightingAreaOf(request);
                 return setLightingColorCorrection(c, area, colorCorrectionOf(request));
               });
  addOperation(registry, "getLightingCustom", "() (the Keyboard area)", "6 rows of 21 {R, G, B, isCustom} | {error: text}",
               [&c](Args, ProgressFn) { return getLightingCustom(c); });
  addOperation(registry, "setLightingCustom", "({area, protocol: \"Custom\", data: rows of {R, G, B, isCustom}})",
               "{pages: 9}, once every page is written; fails when a page was not", [&c](Args args, ProgressFn) {
                 // Not const, so that the table can be moved into the coroutine. A 6 x 21 keyboard
                 // is 126 entries, and at 15 to a page that makes 9 pages, the last with 6.
                 LightingTableWrite w = lightingTableWriteOf(args.record(), false);
                 return setLightingCustom(c, w.area, std::move(w.table));
               });
  addOperation(registry, "getDecorate1Custom", "({rows, cols, area})", "rows x cols {R, G, B, isCustom} | {error: text}",
               [&c](Args args, ProgressFn) {
                 // Both sizes are held to 0 to 255, so the later product is at most 65025 and
                 // cannot overflow.
                 const Arg request = args.record();
                 const proto::LightingArea area = lightingAreaOf(request);
                 // The area query reports rows and columns in one byte each.
                 const auto rows = static_cast<std::size_t>(request.field("rows").wholeIn(0, 255));
                 const auto cols = static_cast<std::size_t>(request.field("cols").wholeIn(0, 255));
                 return getDecorate1Custom(c, area, rows, cols);
               });
  addOperation(registry, "setDecorate1Custom", "({area, protocol: \"Custom\", data: rows of {R, G, B, isCustom}})",
               "{pages: one per 15 entries}, once every page is written; fails when a page was not",
               [&c](Args args, ProgressFn) {
                 LightingTableWrite w = lightingTableWriteOf(args.record(), true);
                 return setDecorate1Custom(c, w.area, std::move(w.table));
               });
  addOperation(registry, "setLightingDirectDrive",
               "({area, data: rows of {R, G, B, isCustom}}, {rows, cols}?: {6, 21})", "{rows, cols} as given",
               [&c](Args args, ProgressFn) {
                 const Arg request = args.record();
                 const proto::LightingArea area = lightingAreaOf(request);
                 proto::LedTable table = tableOf(request);
                 // The size changes nothing on the wire; it comes back as given.
                 const Arg size = args.at(1);
                 if (size.present() && !size.isRecord()) size.fail("is not a record {rows, cols}");
                 // With no size given, the absent argument stands in for both fields. Each default
                 // applies on its own: {rows: 4} comes back as {rows: 4, cols: 21}.
                 const Arg rows = size.present() ? size.opt("rows") : size;
                 const Arg cols = size.present() ? size.opt("cols") : size;
                 json echo = {{"rows", rows.present() ? rows.json() : json(proto::kKeyboardLightingRows)},
                              {"cols", cols.present() ? cols.json() : json(proto::kKeyboardLightingCols)}};
                 return setLightingDirectDrive(c, area, std::move(table), std::move(echo));
               });
}

}  // namespace quorvex::sdk
