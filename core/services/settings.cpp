/*
 * Builds the service settings in layers. loadServiceSettings starts from the struct's defaults and
 * passes one object through the settings file, the environment and the command line; each step
 * overwrites only the values it finds, so the order of the calls is the precedence. Bad values end
 * the load with an exception instead of falling back to a lower layer.
 */
#include "services/settings.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "util/app_dirs.h"
#include "util/json_limits.h"

namespace quorvex::services {

namespace {

// The whole text must be used: "5000ms" parses as 5000 but uses 4 of 6 characters, so it is
// refused. Empty or overflowing text makes stol throw and ends in the same error.
long parseNumber(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size() || value < 0) throw std::runtime_error(what + ": not a number: " + text);
  return value;
}

// An absent key keeps the current value, but a null is present and fails as a wrong type.
template <class T>
void take(const nlohmann::json& doc, const char* key, T& into, const std::string& path) {
  if (!doc.contains(key)) return;
  try {
    into = doc.at(key).get<T>();
  } catch (const nlohmann::json::exception&) {
    throw std::runtime_error("settings file " + path + ": " + key + " has the wrong type");
  }
}

}  // namespace

std::string defaultSettingsPath(const GetEnv& env) {
  if (auto p = env("QUORVEX_SETTINGS"); p && !p->empty()) return *p;
  const AppDirectories dirs = appDirectories(env);
  // The empty path tells applySettingsFile that there is no file to read.
  if (dirs.configInSharedTemp) return {};
  return configFile(dirs, "settings.json").string();
}

void applySettingsFile(ServiceSettings& settings, const std::string& path) {
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  // A file that exists but cannot be opened is skipped like a missing one.
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json doc;
  try {
    doc = parseJsonLimited(text.str());
  } catch (const JsonInputError& e) {
    throw std::runtime_error("settings file " + path + " is not a JSON object: " + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error("settings file " + path + " is not a JSON object");
  take(doc, "serviceBaseAddress", settings.baseAddress, path);
  take(doc, "serviceApiKey", settings.apiKey, path);
  take(doc, "serviceTimeoutMs", settings.timeoutMs, path);
  take(doc, "serviceMaxDownloadBytes", settings.maxDownloadBytes, path);
  take(doc, "configPassphrase", settings.configPassphrase, path);
}

GetEnv processEnvironment() { return environmentLookup(); }

void applyEnvironment(ServiceSettings& settings, const GetEnv& getenv) {
  // A variable that is set but empty still overrides: an empty address here switches to offline
  // use, while an empty number throws.
  if (auto v = getenv("QUORVEX_SERVICE_BASE_ADDRESS")) settings.baseAddress = *v;
  if (auto v = getenv("QUORVEX_SERVICE_API_KEY")) settings.apiKey = *v;
  if (auto v = getenv("QUORVEX_SERVICE_TIMEOUT_MS")) settings.timeoutMs = parseNumber(*v, "QUORVEX_SERVICE_TIMEOUT_MS");
  if (auto v = getenv("QUORVEX_SERVICE_MAX_DOWNLOAD_BYTES")) {
    // parseNumber refuses negative values, so the cast cannot wrap to a huge limit.
    settings.maxDownloadBytes = static_cast<std::size_t>(parseNumber(*v, "QUORVEX_SERVICE_MAX_DOWNLOAD_BYTES"));
  }
  if (auto v = getenv("QUORVEX_CONFIG_PASSPHRASE")) settings.configPassphrase = *v;
}

void applyCommandLine(ServiceSettings& settings, std::vector<std::string>& args) {
  // args is replaced only at the end, so an exception leaves the caller's list as it was.
  std::vector<std::string> rest;
  std::optional<std::string> url;
  std::optional<long> timeout;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool known = a == "--service-url" || a == "--service-timeout-ms" || a == "--settings";
    if (!known) {
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
    // The next argument is taken as the value even if it looks like an option.
    const std::string value = args[++i];
    if (a == "--service-url") {
      url = value;
    } else if (a == "--service-timeout-ms") {
      try {
        timeout = parseNumber(value, a);
      } catch (const std::runtime_error& e) {
        throw std::invalid_argument(e.what());
      }
    } else {
      // Applied at once, after the environment, so members of this file override variables.
      applySettingsFile(settings, value);
    }
  }
  // Held back until the loop ends, so --service-url beats a --settings file on either side of it.
  if (url) settings.baseAddress = *url;
  if (timeout) settings.timeoutMs = *timeout;
  args = std::move(rest);
}

ServiceSettings loadServiceSettings(std::vector<std::string>& args, const GetEnv& getenv) {
  ServiceSettings s;
  applySettingsFile(s, defaultSettingsPath(getenv));
  applyEnvironment(s, getenv);
  applyCommandLine(s, args);
  return s;
}

}  // namespace quorvex::services
