/*
 * Writes a checked configuration document to the opened keyboard, and sums one up for display
 * without any exchange. importConfigDocument first compares the model and, when the switch
 * generations differ, replaces the file's switch fields with the keyboard's; a failure up to there
 * throws before anything is written. It then writes key by key, followed by lighting and macros,
 * counting failures in one shared WriteTally while the import goes on. Only a failed OS switch
 * ends the key loop. Performance, advanced-key and macro records are reshaped into the arguments
 * of a named SDK operation, read into typed data through readAs, and then sent.
 */
#include "services/config/config_import.h"

#include "services/config/config_file.h"
#include "services/config/config_lighting.h"
#include "services/config/config_ops.h"
#include "device/sdk/operations/higher_key_operations.h"
#include "device/sdk/operations/macro_operations.h"
#include "device/sdk/operations/performance_operations.h"
#include "util/log.h"

namespace quorvex::services {

namespace {

using nlohmann::json;

constexpr int kMacroPage = 15;

// A value of the wrong type counts as missing. Going through double accepts 2.0 as well as 2, and
// a fraction is cut toward zero: 3.9 gives 3.
int intOf(const json& record, const char* key, int fallback = 0) {
  if (!record.is_object() || !record.contains(key) || !record[key].is_number()) return fallback;
  return static_cast<int>(record[key].get<double>());
}

std::string where(const json& key) {
  return std::to_string(intOf(key, "row")) + "-" + std::to_string(intOf(key, "col"));
}

struct PerformanceWrite {
  int row = 0;
  int col = 0;
  proto::PerformanceData data;
};

// The performance write of a key record: the written fields, the switch fields 0 when missing,
// and calibration 0.
json performanceArgs(const json& key) {
  // A key whose performance is missing or null still gives a complete record, with these fields 0.
  const json perf = key.contains("performance") && key["performance"].is_object() ? key["performance"] : json::object();
  json a = {{"row", intOf(key, "row")}, {"col", intOf(key, "col")}, {"calibrate", 0}};
  for (const char* f : {"mode", "normalPress", "normalRelease", "rtFirstTouch", "rtPress", "rtRelease", "pressDeadStroke",
                        "releaseDeadStroke", "axis", "axisV2Id", "axisCoefficient", "axisRangeMax"}) {
    a[f] = perf.contains(f) && perf[f].is_number() ? perf[f] : json(0);
  }
  return a;
}

// Writes a key record's performance, read as the performance write reads its record.
Awaitable<void> writePerformance(sdk::DeviceSdk& sdk, const json& key) {
  const json args = json::array({performanceArgs(key)});
  const PerformanceWrite w = readAs(sdk, "setPerformance", args, [](const sdk::Args& reader) {
    const sdk::Arg a = reader.record();
    return PerformanceWrite{static_cast<int>(a.integer("row")), static_cast<int>(a.integer("col")), sdk::performanceFrom(a)};
  });
  co_await sdk.performanceController.setPerformance(w.row, w.col, w.data);
}

// The advanced-key write of a key record: its mode, the operation that reads such a write, and
// that operation's arguments.
struct AdvancedKeyRequest {
  int mode = 0;
  const char* op = "setHigherKeyNONE";
  json args;
};

// Maps the document's member names to those the SDK operation expects. For mode 3, {"mt": {"mt":
// {"dksAll": k, "delay": 200}}} becomes data {kcs: k, time: 200}. A missing member makes at()
// throw, which writeAdvancedKey turns into its own error.
AdvancedKeyRequest advancedKeyRequest(const json& key) {
  const int row = intOf(key, "row");
  const int col = intOf(key, "col");
  const json adv = key.contains("advancedKeys") && key["advancedKeys"].is_object() ? key["advancedKeys"] : json::object();
  const json type = adv.value("advancedType", json(""));
  const int mode = type.is_number() ? type.get<int>() : 0;
  // The explicit reference return type matters: a deduced one would return a copy, and the
  // reference taken from sub("mt").at("mt") would then point into a destroyed temporary. `adv`
  // lives until the function returns.
  auto sub = [&](const char* name) -> const json& {
    if (!adv.contains(name) || !adv[name].is_object()) throw DeviceError(std::string("no ") + name + " record");
    return adv[name];
  };
  switch (mode) {
    case 1: {
      const json& d = sub("dks");
      return {mode, "setHigherKeyDKS",
              {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("dks")}, {"trps", d.at("trps")}, {"dbs", {d.at("db"), d.at("db2")}}}}}};
    }
    case 2: {
      const json& d = sub("mpt");
      return {mode, "setHigherKeyMPT", {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("dks")}, {"dbs", d.at("dbs")}}}}};
    }
    case 3: {
      // Modes 3, 4, 5 and 7 nest their record twice under the same name: sub() checks the outer
      // object, at() finds the inner one.
      const json& d = sub("mt").at("mt");
      return {mode, "setHigherKeyMT", {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("dksAll")}, {"time", d.at("delay")}}}}};
    }
    case 4: {
      const json& d = sub("tgl").at("tgl");
      return {mode, "setHigherKeyTGL", {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("kc")}, {"time", d.at("delay")}}}}};
    }
    case 5: {
      const json& d = sub("end").at("end");
      return {mode, "setHigherKeyEND", {{"row", row}, {"col", col}, {"data", {{"kcs", d.at("dks")}, {"delay", d.at("delay")}}}}};
    }
    case 6: {
      // The pair's fields lie in the inner socd, and socdMode beside it. Unlike in mode 7, the
      // partner fields go to the top level and not under data, which is why advancedKeyWriteOf
      // passes `a` twice to pairWriteOf here.
      const json& s = sub("socd");
      const json& d = s.at("socd");
      return {mode, "setHigherKeySOCD",
              {{"row", row}, {"col", col}, {"row2", d.at("row2")}, {"col2", d.at("col2")}, {"kcs", d.at("kcs")},
               {"delay", d.at("delay")}, {"socdMode", s.value("socdMode", json(0))}}};
    }
    case 7: {
      const json& d = sub("rs").at("rs");
      return {mode, "setHigherKeyRS",
              {{"row", row}, {"col", col},
               {"data", {{"row2", d.at("row2")}, {"col2", d.at("col2")}, {"kcs", d.at("kcs")}, {"delay", d.at("delay")}}}}};
    }
    // Returns 0 rather than the number found, so an unknown mode such as 9 also takes the default
    // branch of the two later switches.
    default: return {0, "setHigherKeyNONE", {{"row", row}, {"col", col}}};
  }
}

// The typed advanced-key write, read from a key record by the operation its mode names.
struct AdvancedKeyWrite {
  // `mode` tells which payload was filled; the others stay value-initialised. Modes 6 and 7 share
  // `pair`.
  int mode = 0;
  int row = 0;
  int col = 0;
  proto::DksData dks{};
  proto::MptData mpt{};
  proto::MtData mt{};
  proto::TglData tgl{};
  proto::EndData end{};
  proto::PairWrite pair{};
};

AdvancedKeyWrite advancedKeyWriteOf(sdk::DeviceSdk& sdk, const json& key) {
  AdvancedKeyRequest request = advancedKeyRequest(key);
  const json args = json::array({std::move(request.args)});
  const int mode = request.mode;
  return readAs(sdk, request.op, args, [mode](const sdk::Args& reader) {
    const sdk::Arg a = reader.record();
    AdvancedKeyWrite w;
    w.mode = mode;
    w.row = static_cast<int>(a.integer("row"));
    w.col = static_cast<int>(a.integer("col"));
    // These cases must match those in advancedKeyRequest and writeAdvancedKey: a new mode needs
    // one in all three.
    switch (mode) {
      case 1: w.dks = sdk::dksFrom(a.field("data")); break;
      case 2: w.mpt = sdk::mptFrom(a.field("data")); break;
      case 3: w.mt = sdk::mtFrom(a.field("data")); break;
      case 4: w.tgl = sdk::tglFrom(a.field("data")); break;
      case 5: w.end = sdk::endFrom(a.field("data")); break;
      case 6: w.pair = sdk::pairWriteOf(a, a, true); break;
      case 7: w.pair = sdk::pairWriteOf(a, a.field("data"), false); break;
      default: break;
    }
    return w;
  });
}

// Reading and sending share one try, so a missing member and a failed exchange both come out under
// the advanced-key heading. Mode 1 without a dks object, for example, fails with "no dks record"
// before anything is sent.
Awaitable<void> writeAdvancedKey(sdk::DeviceSdk& sdk, const json& key) {
  try {
    const AdvancedKeyWrite w = advancedKeyWriteOf(sdk, key);
    sdk::HigherKeyController& c = sdk.higherKeyController;
    switch (w.mode) {
      case 1: co_await c.setHigherKeyDks(w.row, w.col, w.dks); break;
      case 2: co_await c.setHigherKeyMpt(w.row, w.col, w.mpt); break;
      case 3: co_await c.setHigherKeyMt(w.row, w.col, w.mt); break;
      case 4: co_await c.setHigherKeyTgl(w.row, w.col, w.tgl); break;
      case 5: co_await c.setHigherKeyEnd(w.row, w.col, w.end); break;
      case 6: {
        // A pair write reports the failed exchange in its outcome rather than failing.
        const sdk::SocdOutcome outcome = co_await c.setHigherKeySocd(w.pair);
        if (!outcome.ok()) throw DeviceError(outcome.error);
        break;
      }
      case 7: co_await c.setHigherKeyRs(w.pair); break;
      default: co_await c.setHigherKeyNone(w.row, w.col); break;
    }
  } catch (const std::exception& e) {
    throw DeviceError(std::string(kAdvancedKeyFailed) + e.what());
  }
}

Awaitable<void> setSystem(sdk::DeviceSdk& sdk, const std::string& mode) { co_await setOsMode(sdk, mode); }

// Layers 0..3 of one OS half of `customKeys`; a missing layer, or one never read (-1), is skipped.
Awaitable<void> writeLayers(sdk::DeviceSdk& sdk, const json& key, const char* os, WriteTally& tally) {
  // setKeyCode is given no OS, so the keyboard must already be in the mode that `os` names;
  // writeKey switches it first.
  if (!key.contains("customKeys") || !key["customKeys"].is_object()) co_return;
  const json& ck = key["customKeys"];
  if (!ck.contains(os) || !ck[os].is_object()) co_return;
  for (int layer = 0; layer < kLayers; ++layer) {
    const std::string fn = "fn" + std::to_string(layer);
    if (!ck[os].contains(fn) || !ck[os][fn].is_object() || !ck[os][fn].contains("bindKeyValue")) continue;
    const json& code = ck[os][fn]["bindKeyValue"];
    // 0 is written like any other keycode. Leaving out negatives also keeps the unsigned
    // conversion below well defined.
    if (!code.is_number() || code.get<double>() < 0) continue;
    const int row = intOf(key, "row");
    const int col = intOf(key, "col");
    const auto keycode = static_cast<std::uint32_t>(code.get<double>());
    try {
      co_await sdk.keyController.setKeyCode(layer, row, col, keycode);
      tally.ok();
    } catch (const std::exception& e) {
      logLine("import: keycode " + std::string(os) + " " + fn + " of " + where(key) + " failed: " + e.what());
      tally.fail(e.what());
    }
  }
}

// Returns the failure instead of throwing, because it must stop the key loop while other failures
// do not. Switches enter the tally just as writes do.
Awaitable<bool> switchSystem(sdk::DeviceSdk& sdk, const std::string& mode, WriteTally& tally) {
  try {
    co_await setSystem(sdk, mode);
    tally.ok();
    co_return true;
  } catch (const std::exception& e) {
    logLine("import: switching to " + mode + " failed: " + e.what());
    tally.fail(e.what());
    co_return false;
  }
}

// One key record's writes of the chosen sections; false when an OS switch failed (the key loop
// then ends).
Awaitable<bool> writeKey(sdk::DeviceSdk& sdk, const json& key, const std::string& fileSystem,
                         const ImportSections& sections, WriteTally& tally) {
  // With all three key sections chosen, a key adds up to 13 results to the tally: 1 for
  // performance, 3 OS switches, 8 keycodes (four layers in two modes) and 1 for the advanced key.
  if (sections.performance) {
    try {
      co_await writePerformance(sdk, key);
      tally.ok();
    } catch (const std::exception& e) {
      logLine("import: performance of " + where(key) + " failed: " + e.what());
      tally.fail(e.what());
    }
  }
  if (sections.layers) {
    for (const char* os : {"WIN", "MAC"}) {
      const std::string mode = os;
      const bool switched = co_await switchSystem(sdk, mode, tally);
      // Going on would put this half's keycodes into the layers of the other OS mode.
      if (!switched) co_return false;
      co_await writeLayers(sdk, key, os[0] == 'W' ? "win" : "mac", tally);
    }
    // Leaves the keyboard in the file's mode, not in the one it had before the import. If this
    // switch fails, the advanced key of this record is not written.
    const bool back = co_await switchSystem(sdk, fileSystem, tally);
    if (!back) co_return false;
  }
  if (sections.advancedKeys) {
    try {
      co_await writeAdvancedKey(sdk, key);
      tally.ok();
    } catch (const std::exception& e) {
      logLine("import: " + where(key) + ": " + e.what());
      tally.fail(e.what());
    }
  }
  co_return true;
}

void logFailure(const std::string& what, const std::exception& e) { logLine("import: " + what + " failed: " + e.what()); }

// One write of the import: a failure is logged under `what` and counted, and the import goes on.
Awaitable<void> countedWrite(Awaitable<void> write, std::string what, WriteTally& tally) {
  try {
    co_await std::move(write);
    tally.ok();
  } catch (const std::exception& e) {
    logFailure(what, e);
    tally.fail(e.what());
  }
}

// `args` is taken by value so that the coroutine frame owns it: the awaitable is built first and
// awaited later, inside countedWrite.
Awaitable<void> writeMacroMode(sdk::DeviceSdk& sdk, json args) {
  const proto::MacroModeRecord record =
      readAs(sdk, "setMacroMode", args, [](const sdk::Args& reader) { return sdk::macroModeWriteOf(reader.record()); });
  co_await sdk.macroController.setMacroMode(record);
}

Awaitable<void> writeMacroPage(sdk::DeviceSdk& sdk, json args) {
  sdk::MacroPageWrite page =
      readAs(sdk, "setMacroData", args, [](const sdk::Args& reader) { return sdk::macroPageWriteOf(reader.record()); });
  co_await sdk.macroController.setMacroData(page.macroId, page.offset, std::move(page.actions));
}

Awaitable<void> writeMacros(sdk::DeviceSdk& sdk, const json& macro, WriteTally& tally) {
  if (!macro.is_object() || !macro.contains("v2list")) co_return;
  const std::string modeOp = "setMacroMode";
  const std::string dataOp = "setMacroData";
  for (const auto& m : macro["v2list"]) {
    const int macroId = intOf(m, "macroId");
    const json valid = m.value("valid", json(false));
    // Both forms of the flag are accepted: true or a nonzero number gives 1; false, 0, null, a
    // text or a missing member gives 0.
    const bool isValid = valid.is_boolean() ? valid.get<bool>() : (valid.is_number() && valid.get<double>() != 0);
    json modeArgs = json::array({{{"macroId", macroId}, {"mode", intOf(m, "mode")}, {"actNum", intOf(m, "actNum")},
                                  {"repNum", intOf(m, "repNum")}, {"valid", isValid ? 1 : 0}}});
    Awaitable<void> modeWrite = writeMacroMode(sdk, std::move(modeArgs));
    co_await countedWrite(std::move(modeWrite), modeOp, tally);
    const json events = m.contains("data") && m["data"].is_array() ? m["data"] : json::array();
    // `offset` counts pages, not events: 32 events go out as offsets 0 and 1 with 15 events each
    // and offset 2 with the last 2. A macro without events gets its mode record alone.
    for (std::size_t start = 0, page = 0; start < events.size(); start += kMacroPage, ++page) {
      json actions = json::array();
      for (std::size_t i = start; i < events.size() && i < start + kMacroPage; ++i) actions.push_back(events[i]);
      json pageArgs = json::array({{{"macroId", macroId}, {"offset", page}, {"actions", std::move(actions)}}});
      Awaitable<void> pageWrite = writeMacroPage(sdk, std::move(pageArgs));
      co_await countedWrite(std::move(pageWrite), dataOp, tally);
    }
  }
}

// The keyboard's current key records, row-major, with performance for every key.
Awaitable<json> readCurrentKeys(sdk::DeviceSdk& sdk) {
  // Gives all 126 positions, empty ones included, so the record of a key is at index row * 21 +
  // col, the order adaptSwitchLibrary relies on. A failed read passes out to the caller.
  json keys = json::array();
  for (int row = 0; row < kMatrixRows; ++row) {
    const proto::KeyLayoutRow layout = co_await sdk.keyController.getKeyLayout(0, row);
    for (int col = 0; col < kMatrixCols; ++col) {
      const int keyValue = layout.keyboardLayout.at(static_cast<std::size_t>(col));
      json perf = nullptr;
      // Keycode 0 on layer 0 is taken as a position without a key: no performance is read, and the
      // null makes adaptSwitchLibrary skip it.
      if (keyValue != 0) {
        const proto::PerformanceData travel = co_await sdk.performanceController.getPerformance(row, col);
        perf = proto::toJson(travel);
      }
      keys.push_back({{"row", row}, {"col", col}, {"keyValue", keyValue}, {"performance", std::move(perf)}});
    }
  }
  co_return keys;
}

bool isGeneration(const std::string& s) { return s == "v1" || s == "v2"; }

}  // namespace

// Changes the file's keys in place, so that the later performance write keeps the keyboard's own
// switch settings. Keys are paired by index, not by row and col, so both lists must run in the
// same order; a surplus in the longer list is left alone. Unless both texts are known generations
// and differ, nothing changes.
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
    // The fields of the keyboard's generation are copied from it and the other generation's are
    // set to 0. On a v2 keyboard whose key has axisV2Id 7, the file's key ends with axis 0 and
    // axisV2Id 7, its travels untouched.
    if (keyboardAxis == "v2") {
      perf["axis"] = 0;
      for (const char* f : {"axisV2Id", "axisCoefficient", "axisRangeMax"}) perf[f] = cur.value(f, json(0));
    } else {
      perf["axis"] = cur.value("axis", json(0));
      for (const char* f : {"axisV2Id", "axisCoefficient", "axisRangeMax"}) perf[f] = 0;
    }
  }
}

ImportSections importSectionsFrom(const json& names) {
  ImportSections s;
  // Null keeps the defaults of ImportSections, while an empty list selects nothing.
  if (names.is_null()) return s;
  if (!names.is_array()) throw DeviceError("The sections to import are a list of names");
  s = ImportSections{false, false, false, false, false};
  for (const json& n : names) {
    const std::string name = n.is_string() ? n.get<std::string>() : "";
    if (name == "layers") s.layers = true;
    else if (name == "performance") s.performance = true;
    else if (name == "advancedKeys") s.advancedKeys = true;
    else if (name == "macros") s.macros = true;
    else if (name == "lighting") s.lighting = true;
    else throw DeviceError("Unknown section to import: " + (n.is_string() ? name : n.dump()));
  }
  return s;
}

// `inner` is taken by value: the coroutine owns it across its suspensions and can rewrite the
// switch fields. It should have passed validateConfigDocument, since the writes rely on the flat
// list and the checked ranges.
Awaitable<json> importConfigDocument(sdk::DeviceSdk& sdk, json inner, ImportTarget target, sdk::ProgressFn progress) {
  const json& system = inner.at("system");
  if (!target.pid || !target.vid) {
    const json device = openedDevice(sdk);
    if (!target.pid) target.pid = device["productId"].get<int>();
    if (!target.vid) target.vid = device["vendorId"].get<int>();
  }
  if (intOf(system, "pid", -1) != *target.pid || intOf(system, "vid", -1) != *target.vid) throw DeviceError(kModelMismatch);
  const ImportSections& sections = target.sections;

  json& keys = inner["keyboards"];
  // value() with a text default throws on a member of another type, so the type is tested first
  // through a json default.
  const std::string fileAxis = system.value("isAxisStatus", json("")).is_string() ? system.value("isAxisStatus", "") : "";
  if (sections.performance) {
    if (!target.isAxisStatus) target.isAxisStatus = co_await readAxisStatus(sdk);
    // The current keys are read only when the generations differ, as that costs 6 layout reads and
    // up to 126 performance reads.
    if (isGeneration(fileAxis) && isGeneration(*target.isAxisStatus) && fileAxis != *target.isAxisStatus) {
      if (!target.currentKeys) target.currentKeys = co_await readCurrentKeys(sdk);
      adaptSwitchLibrary(keys, *target.currentKeys, fileAxis, *target.isAxisStatus);
    }
  }

  WriteTally tally;
  std::string stopped;
  if (sections.anyKeyPart()) {
    const std::string fileSystem = system.value("currentKeyboardSystem", json("WIN")) == "MAC" ? "MAC" : "WIN";
    const int total = static_cast<int>(keys.size());
    for (int i = 0; i < total; ++i) {
      const bool goOn = co_await writeKey(sdk, keys[i], fileSystem, sections, tally);
      // Reported before the stop test, so the key that ends the loop is included: a stop at index
      // 4 of 126 leaves the progress at 5.
      reportProgress(progress, "import", i + 1, total);
      if (!goOn) {
        stopped = "switching the OS mode failed: " + tally.firstError;
        break;
      }
    }
  }
  // A stopped key loop does not hold back lighting and macros; they are still written if chosen.
  if (sections.lighting && inner.contains("v2light")) co_await importLighting(sdk, inner["v2light"], tally);
  if (sections.macros && inner.contains("macro")) co_await writeMacros(sdk, inner["macro"], tally);

  // Success needs a completed key loop as well as no failed write, and the reason for a stop takes
  // precedence as the error.
  json result = {{"success", tally.failed == 0 && stopped.empty()}, {"writes", tally.writes}, {"failed", tally.failed}};
  if (!stopped.empty()) {
    result["error"] = stopped;
  } else if (tally.failed > 0) {
    result["error"] = tally.firstError;
  }
  co_return result;
}

namespace {

std::string versionText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  if (!v.is_object()) return "";
  std::string out;
  for (const char* f : {"mainVersion", "subVersion", "hardwareVersion", "softwareVersion"}) {
    if (!out.empty()) out += ".";
    const json part = v.value(f, json(0));
    out += part.is_number() ? std::to_string(part.get<long long>()) : (part.is_string() ? part.get<std::string>() : "0");
  }
  return out;
}

// A code of -1 (never read) does not count, but 0 does. One code in either half is enough, so the
// summary's layers figure counts keys, not keycodes.
bool hasLayerCodes(const json& key) {
  if (!key.contains("customKeys") || !key["customKeys"].is_object()) return false;
  for (const auto& [os, half] : key["customKeys"].items()) {
    if (!half.is_object()) continue;
    for (const auto& [fn, entry] : half.items()) {
      if (entry.is_object() && entry.contains("bindKeyValue") && entry["bindKeyValue"].is_number() &&
          entry["bindKeyValue"].get<double>() >= 0)
        return true;
    }
  }
  return false;
}

}  // namespace

// Expects a document that passed validateConfigDocument: without system or keyboards, at() throws.
// Descriptive members such as the name and serial are tested by type, so one of the wrong type
// gives an empty value or null, not an error.
json summarizeConfigDocument(const json& inner, const json& opened) {
  const json& system = inner.at("system");
  int layers = 0, performance = 0, advanced = 0;
  for (const json& key : inner.at("keyboards")) {
    layers += hasLayerCodes(key);
    performance += key.contains("performance") && key["performance"].is_object();
    const json adv = key.value("advancedKeys", json(nullptr));
    advanced += adv.is_object() && adv.contains("advancedType") && adv["advancedType"].is_number() &&
                adv["advancedType"].get<int>() != 0;
  }
  int macros = 0;
  if (inner.contains("macro") && inner["macro"].is_object() && inner["macro"].contains("v2list")) {
    for (const json& m : inner["macro"]["v2list"]) {
      const json valid = m.value("valid", json(false));
      const bool isValid = valid.is_boolean() ? valid.get<bool>() : (valid.is_number() && valid.get<double>() != 0);
      // A macro not flagged valid still counts when it holds events.
      macros += isValid || (m.contains("data") && m["data"].is_array() && !m["data"].empty());
    }
  }
  bool lighting = false;
  if (inner.contains("v2light") && inner["v2light"].is_object()) {
    for (const auto& [area, entry] : inner["v2light"].items()) lighting |= entry.contains("customLight") && !entry["customLight"].is_null();
  }
  const int pid = intOf(system, "pid", -1);
  const int vid = intOf(system, "vid", -1);
  // Null means there is no keyboard to compare with. The fallbacks differ, -1 for the file and -2
  // for the device, so ids missing on both sides do not look like a match.
  json sameModel = nullptr;
  if (opened.is_object()) sameModel = opened.value("productId", -2) == pid && opened.value("vendorId", -2) == vid;
  const json firmware = inner.value("firmwareVersion", json(""));
  return {{"keyboardName", system.value("keyboardName", json("")).is_string() ? system.value("keyboardName", "") : ""},
          {"pid", pid},
          {"vid", vid},
          {"firmwareVersion", firmware.is_string() ? firmware.get<std::string>() : firmware.is_number() ? firmware.dump() : ""},
          {"protocolVersion", versionText(inner.value("protocolVersion", json(nullptr)))},
          {"exportedAt", inner.contains("exportedAt") && inner["exportedAt"].is_string() ? inner["exportedAt"] : json(nullptr)},
          {"sn", inner.contains("sn") && inner["sn"].is_string() ? inner["sn"] : json("")},
          {"sameModel", sameModel},
          {"sections",
           {{"layers", layers}, {"performance", performance}, {"advancedKeys", advanced}, {"macros", macros}, {"lighting", lighting}}}};
}

}  // namespace quorvex::services
