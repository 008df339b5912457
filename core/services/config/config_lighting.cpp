/*
 * Reads the keyboard's lighting into the JSON of a configuration document and writes such JSON
 * back. An export finds out which lamp the keyboard area uses, reads that area's colours and base,
 * then walks the decoration areas one at a time. An import works in two passes: it turns the
 * entries into a list of requests, then sends them in order and counts each result in the caller's
 * tally. The two directions treat errors differently: a failed read is rethrown with the area's
 * name and ends the export, while a failed write is only counted.
 */
#include "services/config/config_lighting.h"

#include <algorithm>

#include "device/protocol/enums.h"
#include "device/sdk/operations/lighting_operations.h"
#include "services/config/config_ops.h"

namespace quorvex::services {

namespace {

using nlohmann::json;

// Looks the operation up in the keyboard's own table, so that both directions can settle whether
// lighting is supported before sending anything.
bool hasOp(sdk::DeviceSdk& sdk, const char* name) { return sdk.operations().find(name) != nullptr; }

proto::LightingArea areaNamed(const std::string& name) {
  const std::optional<int> value = proto::enumValue(proto::LightingAreaTable, name);
  if (!value) throw DeviceError("Unknown lighting area: " + name);
  return static_cast<proto::LightingArea>(*value);
}

// A failed read fails the export, named after what it read.
DeviceError readFailure(const std::string& what, const std::exception& e) { return DeviceError(what + ": " + e.what()); }

// `area` is taken by value so that the coroutine's frame holds its own copy, which the catch block
// still needs after the suspension.
Awaitable<json> readBase(sdk::DeviceSdk& sdk, std::string area, proto::LightingLamp lamp) {
  // Resolved outside the try block, so an unknown name keeps its own message instead of being
  // reported as a failed read.
  const proto::LightingArea which = areaNamed(area);
  try {
    const proto::LightingBase base = co_await sdk.lightingController.getLightingBase(which, lamp);
    co_return proto::toJson(base);
  } catch (const std::exception& e) {
    throw readFailure(area + " lighting", e);
  }
}

Awaitable<json> readKeyboardTable(sdk::DeviceSdk& sdk) {
  try {
    const proto::LedTable table = co_await sdk.lightingController.getLightingCustom();
    co_return proto::toJson(table);
  } catch (const std::exception& e) {
    throw readFailure("Keyboard colours", e);
  }
}

Awaitable<json> readDecorationTable(sdk::DeviceSdk& sdk, std::string area, std::size_t rows, std::size_t cols) {
  const proto::LightingArea which = areaNamed(area);
  try {
    const proto::LedTable table = co_await sdk.lightingController.getDecorate1Custom(which, rows, cols);
    co_return proto::toJson(table);
  } catch (const std::exception& e) {
    throw readFailure(area + " colours", e);
  }
}

// A write of an area's base, read as the base write reads its request.
Awaitable<void> writeBase(sdk::DeviceSdk& sdk, json args) {
  const sdk::LightingBaseWrite w =
      readAs(sdk, "setLightingBase", args, [](const sdk::Args& reader) { return sdk::lightingBaseWriteOf(reader); });
  co_await sdk.lightingController.setLightingBase(w.area, w.settings, w.lamp, w.replyLamp);
}

// A write of an area's colours: the key matrix's table, or a decoration area's.
Awaitable<void> writeTable(sdk::DeviceSdk& sdk, bool decoration, json args) {
  const char* op = decoration ? "setDecorate1Custom" : "setLightingCustom";
  // The request is parsed in full before either write below, so a malformed table throws here with
  // nothing sent.
  sdk::LightingTableWrite w = readAs(sdk, op, args, [decoration](const sdk::Args& reader) {
    return sdk::lightingTableWriteOf(reader.record(), decoration);
  });
  if (decoration) {
    co_await sdk.lightingController.setDecorate1Custom(w.area, std::move(w.table));
  } else {
    co_await sdk.lightingController.setLightingCustom(w.area, std::move(w.table));
  }
}

}  // namespace

// A table that is still null, or a position past its end, gives black with `isCustom` false. With
// 21 columns, column 20 is the last one looked up and column 21 is unlit.
json LightingExport::keyColour(int row, int col) const {
  if (keyboardTable.is_array() && row < static_cast<int>(keyboardTable.size()) && keyboardTable[row].is_array() &&
      col < static_cast<int>(keyboardTable[row].size())) {
    return keyboardTable[row][col];
  }
  return {{"R", 0}, {"G", 0}, {"B", 0}, {"isCustom", false}};
}

Awaitable<LightingExport> exportLighting(sdk::DeviceSdk& sdk) {
  LightingExport out;
  // A keyboard without these reads gives an empty export rather than an error: `areas` stays an
  // empty object and the table stays null.
  if (!hasOp(sdk, "getLightingBase") || !hasOp(sdk, "getLightingCustom")) co_return out;
  const int doubleLighting = co_await sdk.globalSettingController.getDoubleLighting();
  const bool twoLamps = doubleLighting == 1;
  // The name stored in the file and the enum value used for the read come from the same flag and
  // must stay in step.
  const std::string lamp = twoLamps ? "DoubleLighting" : "SingleLighting";
  const proto::LightingLamp keyboardLamp = twoLamps ? proto::LightingLamp::Double : proto::LightingLamp::Single;
  out.keyboardTable = co_await readKeyboardTable(sdk);
  const std::string keyboard = "Keyboard";
  json base = co_await readBase(sdk, keyboard, keyboardLamp);
  out.areas["Keyboard"] = {{"light", std::move(base)}, {"area", "Keyboard"}, {"lamp", lamp}, {"customLight", out.keyboardTable}};

  const proto::LightingAreas areas = co_await sdk.globalSettingController.getLightingArea();
  // The total includes the keyboard area, hence the minus one: 3 gives Decorate1 and Decorate2, 8
  // is capped at five, and 0 gives -1, so the loop does not run.
  const int decorative = std::min(areas.total - 1, 5);
  for (int i = 1; i <= decorative; ++i) {
    const std::string area = "Decorate" + std::to_string(i);
    // An area the query does not describe is read as one row of none.
    proto::LightingAreaInfo geometry{i, 0, 1, 0};
    for (const proto::LightingAreaInfo& a : areas.areas) {
      if (a.index == i) geometry = a;
    }
    json decorBase = co_await readBase(sdk, area, proto::LightingLamp::Single);
    // Clamped before the cast, since a negative count would turn into a huge unsigned size.
    const auto rows = static_cast<std::size_t>(std::clamp(geometry.rows, 0, 255));
    const auto cols = static_cast<std::size_t>(std::clamp(geometry.cols, 0, 255));
    json colours = co_await readDecorationTable(sdk, area, rows, cols);
    out.areas[area] = {{"light", std::move(decorBase)}, {"area", area}, {"lamp", "SingleLighting"}, {"customLight", std::move(colours)}};
  }
  co_return out;
}

Awaitable<void> importLighting(sdk::DeviceSdk& sdk, const json& v2light, WriteTally& tally) {
  if (!v2light.is_object()) co_return;
  // Each area's base, then its colours, as the operations receive them.
  struct Write {
    bool base;
    bool decoration;
    json args;
  };
  std::vector<Write> writes;
  for (const auto& [name, entry] : v2light.items()) {
    // Without colours the entry is skipped as a whole, its base included.
    if (!entry.contains("customLight") || entry["customLight"].is_null()) continue;
    const json& light = entry.at("light");
    const std::string area = light.value("area", name);
    const std::string lamp = entry.value("lamp", "SingleLighting");
    json data = json::object();
    // Just these six fields are passed on. One that the file lacks is left out of the request, not
    // filled with a default.
    for (const char* f : {"open", "mode", "luminance", "speed", "direction", "selectStaticColor"}) {
      if (light.contains(f)) data[f] = light[f];
    }
    // The base is queued ahead of the same area's colours, and the second loop keeps that order.
    // The lamp goes both into the record and into the list as its second argument.
    writes.push_back({true, false, json::array({{{"area", area}, {"config", "Base"}, {"data", std::move(data)}, {"lamp", lamp}}, lamp})});
    const bool decorative = area.rfind("Decorate", 0) == 0;
    writes.push_back({false, decorative, json::array({{{"area", area}, {"protocol", "Custom"}, {"data", entry["customLight"]}}})});
  }
  if (writes.empty()) co_return;
  if (!hasOp(sdk, "setLightingBase") || !hasOp(sdk, "setLightingCustom")) {
    // Every planned write is counted as failed, so two areas add four failures to the tally.
    for (std::size_t i = 0; i < writes.size(); ++i) tally.fail("this keyboard has no lighting to write");
    co_return;
  }
  for (Write& w : writes) {
    // The try block sits inside the loop, so one refused write leaves the later ones to be sent.
    try {
      if (w.base) {
        co_await writeBase(sdk, std::move(w.args));
      } else {
        co_await writeTable(sdk, w.decoration, std::move(w.args));
      }
      tally.ok();
    } catch (const std::exception& e) {
      tally.fail(e.what());
    }
  }
}

}  // namespace quorvex::services
