#include "services/config/config_file.h"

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

[[noreturn]] void parseFailure(const std::string& cause) { throw DeviceError(kParseFileFailed + cause); }

json parseJson(std::string_view text, const char* what) {
  try {
    return parseJsonLimited(text);
  } catch (const JsonInputError& e) {
    parseFailure(std::string(what) + ": " + e.what());
  }
}

std::string dataText(const json& outer) {
  if (!outer.is_object() || !outer.contains("data")) parseFailure("no data member");
  if (!outer["data"].is_string()) parseFailure("data is not a text");
  return outer["data"].get<std::string>();
}

void requireObject(const json& v, const std::string& where) {
  if (!v.is_object()) parseFailure(where + " is not an object");
}

void requireNumberField(const json& record, const char* key, const std::string& where, bool required) {
  if (!record.contains(key) || record[key].is_null()) {
    if (required) parseFailure(where + " has no " + key);
    return;
  }
  if (!record[key].is_number()) parseFailure(where + "." + key + " is not a number");
}

void validateKeyRecord(const json& key, std::size_t index) {
  const std::string where = "keyboards[" + std::to_string(index) + "]";
  requireObject(key, where);
  for (const char* f : {"row", "col"}) {
    requireNumberField(key, f, where, true);
    if (!key[f].is_number_integer() || key[f].get<long long>() < 0 || key[f].get<long long>() > 255) {
      parseFailure(where + "." + f + " is not a matrix position");
    }
  }
  if (key.contains("performance") && !key["performance"].is_null()) {
    requireObject(key["performance"], where + ".performance");
  }
  if (key.contains("advancedKeys") && !key["advancedKeys"].is_null()) {
    requireObject(key["advancedKeys"], where + ".advancedKeys");
  }
  if (key.contains("customKeys") && !key["customKeys"].is_null()) {
    const json& ck = key["customKeys"];
    requireObject(ck, where + ".customKeys");
    for (const char* os : {"win", "mac"}) {
      if (!ck.contains(os) || ck[os].is_null()) continue;
      requireObject(ck[os], where + ".customKeys." + os);
      for (const auto& [layer, entry] : ck[os].items()) {
        if (entry.is_null()) continue;
        requireObject(entry, where + ".customKeys." + os + "." + layer);
        requireNumberField(entry, "bindKeyValue", where + ".customKeys." + os + "." + layer, false);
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
    for (const char* f : {"mode", "actNum", "repNum"}) requireNumberField(m, f, where, false);
    if (m.contains("data") && !m["data"].is_null()) {
      if (!m["data"].is_array()) parseFailure(where + ".data is not a list");
      for (const auto& e : m["data"]) requireObject(e, where + ".data[]");
    }
  }
}

void validateLighting(const json& v2light) {
  requireObject(v2light, "v2light");
  for (const auto& [area, entry] : v2light.items()) {
    requireObject(entry, "v2light." + area);
    if (!entry.contains("customLight") || entry["customLight"].is_null()) continue;
    if (!entry["customLight"].is_array()) parseFailure("v2light." + area + ".customLight is not a list");
    if (!entry.contains("light")) parseFailure("v2light." + area + " has no light");
    requireObject(entry["light"], "v2light." + area + ".light");
  }
}

}  // namespace

std::string makeConfigFile(const json& inner, std::string_view passphrase) {
  std::string data;
  try {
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

json validateConfigDocument(json inner) {
  requireObject(inner, "the document");
  if (!inner.contains("keyboards") || !inner["keyboards"].is_array()) parseFailure("keyboards is not a list");
  json flat = json::array();
  for (const auto& item : inner["keyboards"]) {
    if (item.is_array()) {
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
  if (inner["system"].contains("currentKeyboardSystem") && !inner["system"]["currentKeyboardSystem"].is_string()) {
    parseFailure("system.currentKeyboardSystem is not a text");
  }
  if (inner.contains("macro") && !inner["macro"].is_null()) validateMacros(inner["macro"]);
  if (inner.contains("v2light") && !inner["v2light"].is_null()) validateLighting(inner["v2light"]);
  return inner;
}

std::string readConfigFileText(const std::string& path) {
  std::error_code ec;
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
