/*
 * Converts a configuration document to and from its file text, and refuses a malformed one before
 * it can reach a keyboard. Both readers parse the outer object, take its data member (decrypting
 * it in the encrypted variant) and hand the inner document to validateConfigDocument. That
 * function checks the sections in turn, and the first fault ends the walk through parseFailure, so
 * a caller gets either a whole checked document or an exception. Reading and writing the text on
 * disk are separate steps that do not look at the content.
 */
#include "services/config/config_file.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "services/config/config_crypto.h"
#include "util/file_write.h"
#include "util/json_limits.h"

namespace quorvex::services {

namespace {

using nlohmann::json;

// A keyboard of 6 x 21 positions with every field filled makes a file of a few hundred KB.
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;
constexpr std::size_t kMaxMacroEvents = 256 * 15;

[[noreturn]] void parseFailure(const std::string& cause) { throw DeviceError(kParseFileFailed + cause); }

// `what` tells the two parses of one file apart in the message: "file" for the outer object,
// "inner document" for its content.
json parseJson(std::string_view text, const char* what) {
  try {
    return parseJsonLimited(text);
  } catch (const JsonInputError& e) {
    parseFailure(std::string(what) + ": " + e.what());
  }
}

std::string dataText(const json& outer) {
  // contains() has to come first: operator[] on a const json with a missing key is undefined
  // behaviour, not an exception.
  if (!outer.is_object() || !outer.contains("data")) parseFailure("no data member");
  if (!outer["data"].is_string()) parseFailure("data is not a text");
  return outer["data"].get<std::string>();
}

void requireObject(const json& v, const std::string& where) {
  if (!v.is_object()) parseFailure(where + " is not an object");
}

// Null counts as missing. This checks presence and type only, while requireInRange lets a missing
// field pass, so a required field with a range needs both calls.
void requireNumberField(const json& record, const char* key, const std::string& where, bool required) {
  if (!record.contains(key) || record[key].is_null()) {
    if (required) parseFailure(where + " has no " + key);
    return;
  }
  if (!record[key].is_number()) parseFailure(where + "." + key + " is not a number");
}

// A stream prints no padding zeros, so the limits read 65.535 and 65535, where std::to_string
// would give 65535.000000.
std::string numberText(double d) {
  std::ostringstream out;
  out << d;
  return out.str();
}

// A value that will be written must fit what the keyboard stores, or the write would silently
// store something else (a keycode of 70000 keeps its low 16 bits on the wire).
void requireInRange(const json& record, const char* key, const std::string& where, double min, double max,
                    bool integer = true) {
  if (!record.contains(key) || record[key].is_null()) return;
  const json& v = record[key];
  if (!v.is_number()) parseFailure(where + "." + key + " is not a number");
  // Comparing as double keeps an oversized integer from wrapping into range, as an early cast to a
  // narrow type could. With `integer` set, 12.0 passes and 12.5 fails.
  const double d = v.get<double>();
  if (!std::isfinite(d) || d < min || d > max || (integer && std::trunc(d) != d)) {
    parseFailure(where + "." + key + " is outside the range the keyboard stores (" + numberText(min) + " to " +
                 numberText(max) + (integer ? ", whole numbers" : "") + ")");
  }
}

// Every number of an advanced-key record (keycodes, delays, partner positions, travels) is one
// the keyboard stores in 16 bits.
void validateAdvancedNumbers(const json& v, const std::string& where, int depth = 0) {
  // The record itself is depth 0, so nine levels are accepted and the recursion stays bounded.
  // Texts, booleans and null take the recursive call too, match neither branch and pass.
  if (depth > 8) parseFailure(where + " nests too deeply");
  if (v.is_object()) {
    for (const auto& [name, item] : v.items()) {
      if (item.is_number()) {
        requireInRange(v, name.c_str(), where, 0, 65535, false);
      } else {
        validateAdvancedNumbers(item, where + "." + name, depth + 1);
      }
    }
  } else if (v.is_array()) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i].is_number()) {
        const double d = v[i].get<double>();
        if (!std::isfinite(d) || d < 0 || d > 65535)
          parseFailure(where + "[" + std::to_string(i) + "] is outside the range the keyboard stores (0 to 65535)");
      } else {
        validateAdvancedNumbers(v[i], where + "[" + std::to_string(i) + "]", depth + 1);
      }
    }
  }
}

void validatePerformance(const json& perf, const std::string& where) {
  requireObject(perf, where);
  // Travels are millimetres, stored as thousandths in 16 bits.
  for (const char* f : {"normalPress", "normalRelease", "rtFirstTouch", "rtPress", "rtRelease", "pressDeadStroke",
                        "releaseDeadStroke"}) {
    // 65.535 mm is 65535 thousandths, the largest 16-bit value; 65.536 would need a 17th bit.
    requireInRange(perf, f, where, 0, 65.535, false);
  }
  for (const char* f : {"mode", "axis", "calibrate"}) requireInRange(perf, f, where, 0, 255);
  for (const char* f : {"axisV2Id", "axisRangeMax", "axisCoefficient"}) requireInRange(perf, f, where, 0, 65535);
}

// Row and col are required, while the three sections may be missing or null. `index` counts in the
// flattened list: row 1, col 2 of a full matrix is keyboards[23].
void validateKeyRecord(const json& key, std::size_t index) {
  const std::string where = "keyboards[" + std::to_string(index) + "]";
  requireObject(key, where);
  for (const char* f : {"row", "col"}) {
    requireNumberField(key, f, where, true);
    const long long limit = f[0] == 'r' ? kMatrixRows : kMatrixCols;
    // A position written as 2.0 is refused too, because the parser stores it as a floating-point
    // number.
    if (!key[f].is_number_integer() || key[f].get<long long>() < 0 || key[f].get<long long>() >= limit) {
      parseFailure(where + "." + f + " is not a position of the 6 x 21 key matrix");
    }
  }
  if (key.contains("performance") && !key["performance"].is_null()) {
    validatePerformance(key["performance"], where + ".performance");
  }
  if (key.contains("advancedKeys") && !key["advancedKeys"].is_null()) {
    requireObject(key["advancedKeys"], where + ".advancedKeys");
    validateAdvancedNumbers(key["advancedKeys"], where + ".advancedKeys");
  }
  if (key.contains("customKeys") && !key["customKeys"].is_null()) {
    const json& ck = key["customKeys"];
    requireObject(ck, where + ".customKeys");
    for (const char* os : {"win", "mac"}) {
      if (!ck.contains(os) || ck[os].is_null()) continue;
      requireObject(ck[os], where + ".customKeys." + os);
      // Layer names are not checked here: every non-null member must be an object, with its
      // keycode in range if it has one. The import later picks up fn0 to fn3 only.
      for (const auto& [layer, entry] : ck[os].items()) {
        if (entry.is_null()) continue;
        requireObject(entry, where + ".customKeys." + os + "." + layer);
        requireNumberField(entry, "bindKeyValue", where + ".customKeys." + os + "." + layer, false);
        // -1 marks a layer that was never read; the import leaves it out.
        requireInRange(entry, "bindKeyValue", where + ".customKeys." + os + "." + layer, -1, 0xFFFF);
      }
    }
  }
}

void validateMacros(const json& macro) {
  requireObject(macro, "macro");
  if (!macro.contains("v2list")) return;
  if (!macro["v2list"].is_array()) parseFailure("macro.v2list is not a list");
  std::size_t i = 0;
  for (const auto& m : macro["v2list"]) {
    const std::string where = "macro.v2list[" + std::to_string(i++) + "]";
    requireObject(m, where);
    requireNumberField(m, "macroId", where, true);
    requireInRange(m, "macroId", where, 0, 255);
    for (const char* f : {"mode", "actNum", "repNum"}) {
      requireNumberField(m, f, where, false);
      requireInRange(m, f, where, 0, 65535);
    }
    if (m.contains("data") && !m["data"].is_null()) {
      if (!m["data"].is_array()) parseFailure(where + ".data is not a list");
      // Pages of 15 events, numbered by one byte.
      if (m["data"].size() > kMaxMacroEvents) parseFailure(where + " holds more than 3840 events");
      std::size_t n = 0;
      for (const auto& e : m["data"]) {
        const std::string at = where + ".data[" + std::to_string(n++) + "]";
        requireObject(e, at);
        requireInRange(e, "status", at, 0, 1);
        requireInRange(e, "delay", at, 0, 32767);
        requireInRange(e, "keyCode", at, 0, 0xFFFF);
      }
    }
  }
}

// Colour tables are rows of {R, G, B} records (a decorative strip: one row).
void validateColours(const json& table, const std::string& where, int depth) {
  // Both calls pass an array. With the table at depth 0 and its rows at depth 1, one further level
  // of nesting is accepted and the next refused. Null entries pass.
  if (depth > 2) parseFailure(where + " nests too deeply");
  for (std::size_t i = 0; i < table.size(); ++i) {
    const json& c = table[i];
    const std::string at = where + "[" + std::to_string(i) + "]";
    if (c.is_array()) {
      validateColours(c, at, depth + 1);
    } else if (c.is_object()) {
      for (const char* f : {"R", "G", "B"}) requireInRange(c, f, at, 0, 255);
    } else if (!c.is_null()) {
      parseFailure(at + " is not a colour");
    }
  }
}

// An area without customLight is skipped whole, so its light record is not looked at; once it has
// colours, light becomes mandatory.
void validateLighting(const json& v2light) {
  requireObject(v2light, "v2light");
  for (const auto& [area, entry] : v2light.items()) {
    requireObject(entry, "v2light." + area);
    if (!entry.contains("customLight") || entry["customLight"].is_null()) continue;
    if (!entry["customLight"].is_array()) parseFailure("v2light." + area + ".customLight is not a list");
    validateColours(entry["customLight"], "v2light." + area + ".customLight", 0);
    if (!entry.contains("light")) parseFailure("v2light." + area + " has no light");
    requireObject(entry["light"], "v2light." + area + ".light");
    // These are names ("OpenUp") or their byte values.
    for (const char* f : {"open", "mode", "luminance", "speed", "direction"}) {
      if (entry["light"].contains(f) && entry["light"][f].is_number()) {
        requireInRange(entry["light"], f, "v2light." + area + ".light", 0, 255);
      }
    }
  }
}

}  // namespace

std::string makeConfigFile(const json& inner, std::string_view passphrase) {
  std::string data;
  try {
    // dump() stands inside the try as well: it throws on text that is not valid UTF-8, and that is
    // then reported as an encryption failure.
    data = encryptText(inner.dump(), passphrase);
  } catch (const std::exception& e) {
    throw DeviceError(std::string(kEncryptFailed) + e.what());
  }
  return json{{"data", data}}.dump();
}

std::string makePlainConfigFile(const json& inner) { return json{{"data", inner}}.dump(); }

json readConfigFile(std::string_view fileText, std::string_view passphrase) {
  const json outer = parseJson(fileText, "file");
  const std::string data = dataText(outer);
  std::string plain;
  try {
    plain = decryptText(data, passphrase);
  } catch (const CryptoError& e) {
    parseFailure(e.what());
  }
  return validateConfigDocument(parseJson(plain, "inner document"));
}

json readPlainConfigFile(std::string_view fileText) {
  const json outer = parseJson(fileText, "file");
  if (!outer.is_object() || !outer.contains("data")) parseFailure("no data member");
  json inner = outer["data"];
  // Also accept the document serialised as a text.
  if (inner.is_string()) inner = parseJson(inner.get<std::string>(), "inner document");
  return validateConfigDocument(std::move(inner));
}

// Takes the document by value and returns it changed, so callers must go on with the result. The
// macro and v2light sections may be missing or null; keyboards and system may not.
json validateConfigDocument(json inner) {
  requireObject(inner, "the document");
  if (!inner.contains("keyboards") || !inner["keyboards"].is_array()) parseFailure("keyboards is not a list");
  json flat = json::array();
  for (const auto& item : inner["keyboards"]) {
    if (item.is_array()) {
      // One level is unpacked, in order: [[a, b], [c]] becomes [a, b, c]. An array inside a row
      // stays an array and is refused by validateKeyRecord. The order matters later, since
      // adaptSwitchLibrary pairs keys by their place in this list.
      for (const auto& key : item) flat.push_back(key);
    } else {
      flat.push_back(item);
    }
  }
  for (std::size_t i = 0; i < flat.size(); ++i) validateKeyRecord(flat[i], i);
  inner["keyboards"] = std::move(flat);

  if (!inner.contains("system")) parseFailure("no system entry");
  requireObject(inner["system"], "system");
  requireNumberField(inner["system"], "pid", "system", true);
  requireNumberField(inner["system"], "vid", "system", true);
  // Any text is accepted: the import takes "MAC" as MAC and everything else as WIN.
  if (inner["system"].contains("currentKeyboardSystem") && !inner["system"]["currentKeyboardSystem"].is_string()) {
    parseFailure("system.currentKeyboardSystem is not a text");
  }
  if (inner.contains("macro") && !inner["macro"].is_null()) validateMacros(inner["macro"]);
  if (inner.contains("v2light") && !inner["v2light"].is_null()) validateLighting(inner["v2light"]);
  return inner;
}

std::string readConfigFileText(const std::string& path) {
  std::error_code ec;
  // The size is tested before reading so that an oversized file is not loaded into memory. The
  // error_code overload reports a missing file through `ec` instead of throwing its own exception
  // type.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileBytes) throw DeviceError(kReadFileFailed);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DeviceError(kReadFileFailed);
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw DeviceError(kReadFileFailed);
  return text.str();
}

void writeConfigFileText(const std::string& path, const std::string& text) {
  try {
    writeFileReplacing(path, text);
  } catch (const DeviceError& e) {
    throw DeviceError(std::string(kExportFailed) + e.what());
  }
}

}  // namespace quorvex::services
