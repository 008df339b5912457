/*
 * Builds the JSON export of a connected keyboard by reading it through the SDK, one request after
 * another. Device facts, macros and lighting come first, then the key codes of the active system
 * mode, then those of the other mode, for which the keyboard is switched over and back. Per-key
 * records are read last, with the original mode active again, and are combined with the layers
 * held in ExportState. That state also carries the progress count, whose total is fixed in
 * advance, so reads and step calls must stay matched.
 */
#include "services/config/config_export.h"

#include <array>
#include <chrono>
#include <ctime>
#include <memory>

#include "services/config/config_file.h"
#include "services/config/config_lighting.h"
#include "services/config/config_ops.h"
#include "device/sdk/operations/device_operations.h"
#include "device/sdk/operations/higher_key_operations.h"
#include "device/sdk/operations/macro_operations.h"
#include "device/sdk/operations/performance_operations.h"

namespace quorvex::services {

namespace {

// When the file was made, UTC, for the preview before an import.
std::string utcNow() {
  // The trailing Z in the format is literal and holds because gmtime_r gives UTC. The result takes
  // 20 characters and a NUL, well within the buffer.
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

using nlohmann::json;
using Layers = std::array<std::array<std::array<int, kMatrixCols>, kMatrixRows>, kLayers>;

// One step per layer row in both modes, two per matrix position, and three for the device facts,
// macros and lighting in buildDocument. Adding or removing a step call means changing this sum
// too.
constexpr int kTotalSteps = 2 * kLayers * kMatrixRows + 2 * kMatrixRows * kMatrixCols + 3;

// Shared by the coroutines of one export, which take it by reference; it lives in the frame of
// buildConfigDocument until they finish. The layer arrays start zeroed, so a code the keyboard
// does not supply stays 0.
struct ExportState {
  sdk::DeviceSdk& sdk;
  sdk::ProgressFn progress;
  int done = 0;
  std::unique_ptr<Layers> win = std::make_unique<Layers>();
  std::unique_ptr<Layers> mac = std::make_unique<Layers>();
  void step() { reportProgress(progress, "export", ++done, kTotalSteps); }
};

Awaitable<void> readLayers(ExportState& st, Layers& layers) {
  for (int layer = 0; layer < kLayers; ++layer) {
    for (int row = 0; row < kMatrixRows; ++row) {
      const proto::KeyLayoutRow r = co_await st.sdk.keyController.getKeyLayout(layer, row);
      const auto& codes = r.keyboardLayout;
      // Bounded by both sizes: surplus codes in a reply are ignored, and columns missing from a
      // short one keep their 0.
      for (int col = 0; col < kMatrixCols && col < static_cast<int>(codes.size()); ++col) {
        layers[layer][row][col] = codes[static_cast<std::size_t>(col)];
      }
      st.step();
    }
  }
}

Awaitable<void> setSystem(sdk::DeviceSdk& sdk, const std::string& mode) { co_await setOsMode(sdk, mode); }

// The other mode's layers; the keyboard goes back to `current` whatever happens.
Awaitable<void> readOtherMode(ExportState& st, const std::string& current, const std::string& other, Layers& layers) {
  co_await setSystem(st.sdk, other);
  std::exception_ptr failure;
  try {
    co_await readLayers(st, layers);
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and
    // rethrown once the keyboard has been switched back.
    failure = std::current_exception();
  }
  co_await setSystem(st.sdk, current);
  if (failure) std::rethrow_exception(failure);
}

// The bindings of one position in one mode, keyed "fn0", "fn1" and so on by layer. Of the three
// values, bindKeyValue alone comes from the keyboard; the -1 entries are constants.
json customKeysHalf(const Layers& layers, int row, int col) {
  json half = json::object();
  for (int layer = 0; layer < kLayers; ++layer) {
    half["fn" + std::to_string(layer)] = {{"keyValue", -1}, {"bindKeyValue", layers[layer][row][col]}, {"defaultKeycode", -1}};
  }
  return half;
}

// The keyboard model's performance sub-record: the keyboard's values and the fields the model
// keeps at their initial values.
json performanceRecord(const json& read) {
  json p = {{"isGlobalTriggering", true}, {"globalTriggeringValue", 0}, {"isRt", false}, {"isSingle", false}};
  for (const char* f : {"normalPress", "normalRelease", "rtFirstTouch", "rtPress", "rtRelease", "axis", "mode",
                        "pressDeadStroke", "releaseDeadStroke"}) {
    // A field the reading lacks becomes 0. For a position without a key the reading is an empty
    // object, so the record keeps its full shape with zeros.
    p[f] = read.is_object() && read.contains(f) ? read[f] : json(0);
  }
  p["advancedKeyMode"] = 0;
  p["calibrationData"] = 0;
  p["calibrations"] = json::array();
  p["calibrate"] = read.is_object() && read.contains("calibrate") ? read["calibrate"] : json(0);
  p["travels"] = 0;
  for (const char* f : {"axisV2Id", "axisRangeMax", "axisCoefficient"}) {
    p[f] = read.is_object() && read.contains(f) ? read[f] : json(0);
  }
  return p;
}

// Copies a fixed set of fields, so anything else in a macro is left out. A missing field makes
// at() throw, which fails the whole export rather than writing a partial macro.
json macroSection(const json& all) {
  json list = json::array();
  for (const auto& m : all.at("macroData")) {
    list.push_back({{"name", m.at("name")}, {"macroId", m.at("macroId")}, {"mode", m.at("mode")}, {"valid", m.at("valid")},
                    {"actNum", m.at("actNum")}, {"repNum", m.at("repNum")}, {"data", m.at("data")}});
  }
  return {{"v2list", std::move(list)}};
}

// Every position's key record, rows of 21, with performance and advanced key read for keys.
Awaitable<json> readKeyRecords(ExportState& st, const Layers& currentLayers, const LightingExport& lighting) {
  sdk::DeviceSdk& sdk = st.sdk;
  const Layers& win = *st.win;
  const Layers& mac = *st.mac;
  json keyboards = json::array();
  for (int row = 0; row < kMatrixRows; ++row) {
    json rowRecords = json::array();
    for (int col = 0; col < kMatrixCols; ++col) {
      // The base layer of the active mode decides whether a position holds a key; 0 means none,
      // and the two per-key requests are then skipped.
      const int keyValue = currentLayers[0][row][col];
      json performance = json::object();
      json higher = nullptr;
      if (keyValue != 0) {
        const proto::PerformanceData travel = co_await sdk.performanceController.getPerformance(row, col);
        performance = proto::toJson(travel);
        const std::optional<proto::HigherKeyRecord> binding = co_await sdk.higherKeyController.getHigherKey(row, col);
        higher = proto::toJson(binding);
      }
      // Both steps are counted even when nothing was requested, since the total assumes two for
      // each position.
      st.step();
      st.step();
      rowRecords.push_back({{"row", row},
                            {"col", col},
                            {"keyValue", keyValue},
                            {"customLight", lighting.keyColour(row, col)},
                            {"performance", performanceRecord(performance)},
                            {"advancedKeys", advancedKeysRecord(higher, keyValue)},
                            {"customKeys", {{"win", customKeysHalf(win, row, col)}, {"mac", customKeysHalf(mac, row, col)}}}});
    }
    keyboards.push_back(std::move(rowRecords));
  }

  co_return keyboards;
}

Awaitable<json> buildDocument(ExportState& st) {
  sdk::DeviceSdk& sdk = st.sdk;
  const json device = openedDevice(sdk);
  const proto::DeviceInfo deviceInfo = co_await sdk.getDevicesInfo();
  const json info = proto::toJson(deviceInfo);
  const proto::ProtocolVersion protocolVersion = co_await sdk.getProtocolVersion();
  const json version = proto::toJson(protocolVersion);
  const std::string axisStatus = co_await readAxisStatus(sdk);
  const proto::EnumValue systemType = co_await sdk.globalSettingController.getSystemType();
  // Anything but "MAC", including a reply with no known key, is treated as WIN.
  const std::string current = systemType.key.value_or("") == "MAC" ? "MAC" : "WIN";
  const std::string other = current == "WIN" ? "MAC" : "WIN";
  st.step();

  // 1. macros, read again.
  const proto::MacroSpaceInfo space = co_await sdk.globalSettingController.getMacroSpaceInfo();
  // The macro count comes from the space info, so that request has to precede this one.
  const sdk::AllMacros allMacros = co_await sdk.macroController.getMacroAllData(space.macroCount);
  const json macros = sdk::toJson(allMacros);
  st.step();

  // 2, 4, 5. lighting of every area and the keyboard area's per-key colours.
  const LightingExport lighting = co_await exportLighting(sdk);
  st.step();

  // 3. keycodes of both modes.
  Layers& currentLayers = current == "WIN" ? *st.win : *st.mac;
  Layers& otherLayers = current == "WIN" ? *st.mac : *st.win;
  co_await readLayers(st, currentLayers);
  co_await readOtherMode(st, current, other, otherLayers);

  json keyboards = co_await readKeyRecords(st, currentLayers, lighting);

  json doc = {{"keyboards", std::move(keyboards)},
              {"macro", macroSection(macros)},
              {"v2light", lighting.areas},
              {"system",
               {{"isAxisStatus", axisStatus},
                {"rateOfReturn", 0},
                {"topDeadBandSwitch", 0},
                {"pid", device["productId"]},
                {"vid", device["vendorId"]},
                {"keyboardName", device["productName"]},
                {"usage", device["usage"]},
                {"usagePage", device["usagePage"]},
                {"currentKeyboardSystem", current}}},
              {"version", "v2"},
              {"firmwareVersion", info.at("appVersion")},
              {"protocolVersion", version},
              {"sn", info.at("sn")},
              {"exportedAt", utcNow()}};
  reportProgress(st.progress, "export", kTotalSteps, kTotalSteps);
  co_return doc;
}

}  // namespace

// Starts from a record with every slot empty and fills the one chosen by the binding's mode. A
// null binding, mode 0, missing data or a mode outside 1 to 7 returns the empty record. For mode
// 3, advancedType becomes 3 and the "mt" slot receives keyValue, type "mt", mode and the delay and
// codes. Fields read with at() must be present, or it throws.
json advancedKeysRecord(const json& higherKey, int keyValue) {
  json rec = {{"advancedType", ""}, {"value", 0},     {"dks", nullptr},  {"mpt", nullptr}, {"mt", nullptr},
              {"tgl", nullptr},     {"end", nullptr}, {"socd", nullptr}, {"macro", nullptr}};
  if (!higherKey.is_object() || higherKey.value("mode", 0) == 0 || !higherKey.contains("data")) return rec;
  const int mode = higherKey["mode"].get<int>();
  const json& d = higherKey["data"];
  static const std::array<const char*, 8> kTypes = {"", "dks", "mpt", "mt", "tgl", "end", "socd", "rs"};
  // Has to come before kTypes is indexed, as the table ends at 7.
  if (mode < 1 || mode > 7) return rec;
  json sub = {{"keyValue", keyValue}, {"type", kTypes[mode]}, {"mode", mode}};
  switch (mode) {
    case 1:
      sub["dks"] = d.at("kcs");
      sub["trps"] = d.at("trps");
      // This mode stores the first two dbs entries as separate fields, whereas mode 2 keeps the
      // list.
      sub["db"] = d.at("dbs").at(0);
      sub["db2"] = d.at("dbs").at(1);
      break;
    case 2: {
      sub["dks"] = d.at("kcs");
      json mm = json::array();
      // Stored divided by 1000, so 1500 is exported as 1.5.
      for (const auto& v : d.at("dbs")) mm.push_back(v.get<double>() / 1000.0);
      sub["dbs"] = std::move(mm);
      break;
    }
    case 3: sub["mt"] = {{"delay", d.at("time")}, {"dksAll", d.at("kcs")}}; break;
    case 4: sub["tgl"] = {{"kc", d.at("kcs")}, {"delay", d.at("time")}}; break;
    case 5: sub["end"] = {{"dks", d.at("kcs")}, {"delay", d.at("delay")}}; break;
    case 6:
      sub["socdMode"] = d.value("socdMode", 0);
      sub["socd"] = d;
      break;
    default: sub["rs"] = d; break;
  }
  // The type changes here: advancedType is an empty string without a binding and a number with
  // one, so readers must accept both.
  rec["advancedType"] = mode;
  // Mode 7 adds an "rs" entry, which the empty record does not have; the other modes replace a
  // null.
  rec[kTypes[mode]] = std::move(sub);
  return rec;
}

// Any std::exception from the reads, a DeviceError included, is rethrown as a DeviceError with the
// export prefix before its cause. The caller must keep the SDK alive until the coroutine
// completes.
Awaitable<json> buildConfigDocument(sdk::DeviceSdk& sdk, sdk::ProgressFn progress) {
  ExportState st{sdk, std::move(progress)};
  try {
    co_return co_await buildDocument(st);
  } catch (const std::exception& e) {
    throw DeviceError(std::string(kExportFailed) + e.what());
  }
}

}  // namespace quorvex::services
