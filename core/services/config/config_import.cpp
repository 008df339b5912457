#include "services/config/config_import.h"

#include "services/config/config_file.h"
#include "services/config/config_lighting.h"
#include "services/config/config_ops.h"
#include "util/log.h"

namespace quorvex::services {

namespace {

using nlohmann::json;

constexpr int kMacroPage = 15;

int intOf(const json& record, const char* key, int fallback = 0) {
  if (!record.is_object() || !record.contains(key) || !record[key].is_number()) return fallback;
  return static_cast<int>(record[key].get<double>());
}

std::string where(const json& key) {
  return std::to_string(intOf(key, "row")) + "-" + std::to_string(intOf(key, "col"));
}

// The performance write of a key record: the written fields, the switch fields 0 when missing,
// and calibration 0.
json performanceArgs(const json& key) {
  const json perf = key.contains("performance") && key["performance"].is_object() ? key["performance"] : json::object();
  json a = {{"row", intOf(key, "row")}, {"col", intOf(key, "col")}, {"calibrate", 0}};
  for (const char* f : {"mode", "normalPress", "normalRelease", "rtFirstTouch", "rtPress", "rtRelease", "pressDeadStroke",
                        "releaseDeadStroke", "axis", "axisV2Id", "axisCoefficient", "axisRangeMax"}) {
    a[f] = perf.contains(f) && perf[f].is_number() ? perf[f] : json(0);
  }
  return a;
}

// The advanced-key write of a key record: the operation and its arguments.
std::pair<std::string, json> advancedKeyWrite(const json& key) {
  const int row = intOf(key, "row");
  const int col = intOf(key, "col");
  const json adv = key.contains("advancedKeys") && key["advancedKeys"].is_object() ? key["advancedKeys"] : json::object();
  const json type = adv.value("advancedType", json(""));
  const int mode = type.is_number() ? type.get<int>() : 0;
  auto sub = [&](const char* name) -> const json& {
    if (!adv.contains(name) || !adv[name].is_object()) throw DeviceError(std::string("no ") + name + " record");
    return adv[name];
  };
  switch (mode) {
    case 1: {
      const json& d = sub("dks");
      return {"setHigherKeyDKS",
              {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("dks")}, {"trps", d.at("trps")}, {"dbs", {d.at("db"), d.at("db2")}}}}}};
    }
    case 2: {
      const json& d = sub("mpt");
      return {"setHigherKeyMPT", {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("dks")}, {"dbs", d.at("dbs")}}}}};
    }
    case 3: {
      const json& d = sub("mt").at("mt");
      return {"setHigherKeyMT", {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("dksAll")}, {"time", d.at("delay")}}}}};
    }
    case 4: {
      const json& d = sub("tgl").at("tgl");
      return {"setHigherKeyTGL", {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("kc")}, {"time", d.at("delay")}}}}};
    }
    case 5: {
      const json& d = sub("end").at("end");
      return {"setHigherKeyEND", {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("dks")}, {"delay", d.at("delay")}}}}};
    }
    case 6: {
      const json& s = sub("socd");
      const json& d = s.at("socd");
      return {"setHigherKeySOCD",
              {{"row", row}, {"col", col}, {"row2", d.at("row2")}, {"col2", d.at("col2")}, {"kcs", d.at("kcs")},
               {"delay", d.at("delay")}, {"socdMode", s.value("socdMode", json(0))}}};
    }
    case 7: {
      const json& d = sub("rs").at("rs");
      return {"setHigherKeyRS",
              {{"row", row}, {"col", col},
               {"data", {{"row2", d.at("row2")}, {"col2", d.at("col2")}, {"kcs", d.at("kcs")}, {"delay", d.at("delay")}}}}};
    }
    default: return {"setHigherKeyNONE", {{"row", row}, {"col", col}}};
  }
}

Awaitable<void> writeAdvancedKey(sdk::DeviceSdk& sdk, const json& key) {
  try {
    auto [op, args] = advancedKeyWrite(key);
    json callArgs = json::array({std::move(args)});
    const json r = co_await callOp(sdk, op, std::move(callArgs));
    // A pair write reports the failed exchange in its result rather than failing.
    if (r.is_object() && r.contains("error")) throw DeviceError(r["error"].is_string() ? r["error"].get<std::string>() : r["error"].dump());
  } catch (const std::exception& e) {
    throw DeviceError(std::string(kAdvancedKeyFailed) + e.what());
  }
}

Awaitable<void> setSystem(sdk::DeviceSdk& sdk, const std::string& mode) {
  json args = json::array({mode});
  co_await callOp(sdk, "setSystemType", std::move(args));
}

// Layers 0..3 of one OS half of `customKeys`; a missing layer is skipped.
Awaitable<void> writeLayers(sdk::DeviceSdk& sdk, const json& key, const char* os) {
  if (!key.contains("customKeys") || !key["customKeys"].is_object()) co_return;
  const json& ck = key["customKeys"];
  if (!ck.contains(os) || !ck[os].is_object()) co_return;
  for (int layer = 0; layer < kLayers; ++layer) {
    const std::string fn = "fn" + std::to_string(layer);
    if (!ck[os].contains(fn) || !ck[os][fn].is_object() || !ck[os][fn].contains("bindKeyValue")) continue;
    json args = json::array({{{"layer", layer}, {"row", intOf(key, "row")}, {"col", intOf(key, "col")},
                              {"keycode", ck[os][fn]["bindKeyValue"]}}});
    try {
      co_await callOp(sdk, "setKeyCode", std::move(args));
    } catch (const std::exception& e) {
      logLine("import: keycode " + std::string(os) + " " + fn + " of " + where(key) + " failed: " + e.what());
    }
  }
}

// One key record's writes; false when an OS switch failed (the key loop then ends).
Awaitable<bool> writeKey(sdk::DeviceSdk& sdk, const json& key, const std::string& fileSystem) {
  try {
    json args = json::array({performanceArgs(key)});
    co_await callOp(sdk, "setPerformance", std::move(args));
  } catch (const std::exception& e) {
    logLine("import: performance of " + where(key) + " failed: " + e.what());
  }
  for (const char* os : {"WIN", "MAC"}) {
    try {
      co_await setSystem(sdk, os);
    } catch (const std::exception& e) {
      logLine(std::string("import: switching to ") + os + " failed: " + e.what());
      co_return false;
    }
    co_await writeLayers(sdk, key, os[0] == 'W' ? "win" : "mac");
  }
  try {
    co_await setSystem(sdk, fileSystem);
  } catch (const std::exception& e) {
    logLine("import: switching to " + fileSystem + " failed: " + e.what());
    co_return false;
  }
  try {
    co_await writeAdvancedKey(sdk, key);
  } catch (const std::exception& e) {
    logLine("import: " + where(key) + ": " + e.what());
  }
  co_return true;
}

Awaitable<void> writeMacros(sdk::DeviceSdk& sdk, const json& macro) {
  if (!macro.is_object() || !macro.contains("v2list")) co_return;
  for (const auto& m : macro["v2list"]) {
    const int macroId = intOf(m, "macroId");
    const json valid = m.value("valid", json(false));
    const bool isValid = valid.is_boolean() ? valid.get<bool>() : (valid.is_number() && valid.get<double>() != 0);
    json modeArgs = json::array({{{"macroId", macroId}, {"mode", intOf(m, "mode")}, {"actNum", intOf(m, "actNum")},
                                  {"repNum", intOf(m, "repNum")}, {"valid", isValid ? 1 : 0}}});
    co_await callOp(sdk, "setMacroMode", std::move(modeArgs));
    const json events = m.contains("data") && m["data"].is_array() ? m["data"] : json::array();
    for (std::size_t start = 0, page = 0; start < events.size(); start += kMacroPage, ++page) {
      json actions = json::array();
      for (std::size_t i = start; i < events.size() && i < start + kMacroPage; ++i) actions.push_back(events[i]);
      json pageArgs = json::array({{{"macroId", macroId}, {"offset", page}, {"actions", std::move(actions)}}});
      co_await callOp(sdk, "setMacroData", std::move(pageArgs));
    }
  }
}

// The keyboard's current key records, row-major, with performance for every key.
Awaitable<json> readCurrentKeys(sdk::DeviceSdk& sdk) {
  json keys = json::array();
  for (int row = 0; row < kMatrixRows; ++row) {
    json layoutArgs = json::array({{{"layer", 0}, {"row", row}}});
    const json layout = co_await callOp(sdk, "getKeyLayout", std::move(layoutArgs));
    for (int col = 0; col < kMatrixCols; ++col) {
      const int keyValue = layout.at("keyboardLayout").at(col).get<int>();
      json perf = nullptr;
      if (keyValue != 0) {
        json args = json::array({{{"row", row}, {"col", col}}});
        perf = co_await callOp(sdk, "getPerformance", std::move(args));
      }
      keys.push_back({{"row", row}, {"col", col}, {"keyValue", keyValue}, {"performance", std::move(perf)}});
    }
  }
  co_return keys;
}

bool isGeneration(const std::string& s) { return s == "v1" || s == "v2"; }

}  // namespace

void adaptSwitchLibrary(json& fileKeys, const json& currentKeys, const std::string& fileAxis, const std::string& keyboardAxis) {
  if (!isGeneration(fileAxis) || !isGeneration(keyboardAxis) || fileAxis == keyboardAxis) return;
  if (!currentKeys.is_array()) return;
  for (std::size_t i = 0; i < fileKeys.size() && i < currentKeys.size(); ++i) {
    const json& current = currentKeys[i];
    if (!current.is_object() || !current.contains("performance") || !current["performance"].is_object()) continue;
    const json& cur = current["performance"];
    json& key = fileKeys[i];
    if (!key.contains("performance") || !key["performance"].is_object()) key["performance"] = json::object();
    json& perf = key["performance"];
    if (keyboardAxis == "v2") {
      perf["axis"] = 0;
      for (const char* f : {"axisV2Id", "axisCoefficient", "axisRangeMax"}) perf[f] = cur.value(f, json(0));
    } else {
      perf["axis"] = cur.value("axis", json(0));
      for (const char* f : {"axisV2Id", "axisCoefficient", "axisRangeMax"}) perf[f] = 0;
    }
  }
}

Awaitable<json> importConfigDocument(sdk::DeviceSdk& sdk, json inner, ImportTarget target, sdk::ProgressFn progress) {
  const json& system = inner.at("system");
  if (!target.pid || !target.vid) {
    const json device = openedDevice(sdk);
    if (!target.pid) target.pid = device["productId"].get<int>();
    if (!target.vid) target.vid = device["vendorId"].get<int>();
  }
  if (intOf(system, "pid", -1) != *target.pid || intOf(system, "vid", -1) != *target.vid) throw DeviceError(kModelMismatch);

  json& keys = inner["keyboards"];
  const std::string fileAxis = system.value("isAxisStatus", json("")).is_string() ? system.value("isAxisStatus", "") : "";
  if (!target.isAxisStatus) target.isAxisStatus = co_await readAxisStatus(sdk);
  if (isGeneration(fileAxis) && isGeneration(*target.isAxisStatus) && fileAxis != *target.isAxisStatus) {
    if (!target.currentKeys) target.currentKeys = co_await readCurrentKeys(sdk);
    adaptSwitchLibrary(keys, *target.currentKeys, fileAxis, *target.isAxisStatus);
  }

  const std::string fileSystem = system.value("currentKeyboardSystem", json("WIN")) == "MAC" ? "MAC" : "WIN";
  const int total = static_cast<int>(keys.size());
  for (int i = 0; i < total; ++i) {
    const bool goOn = co_await writeKey(sdk, keys[i], fileSystem);
    reportProgress(progress, "import", i + 1, total);
    if (!goOn) break;
  }

  try {
    if (inner.contains("v2light")) co_await importLighting(sdk, inner["v2light"]);
    if (inner.contains("macro")) co_await writeMacros(sdk, inner["macro"]);
  } catch (const std::exception& e) {
    co_return json{{"success", false}, {"error", e.what()}};
  }
  co_return json{{"success", true}};
}

}  // namespace quorvex::services
