#pragma once
// Settings of the core's services (online service client, configuration files). Each comes from,
// in increasing precedence: the built-in default, Quorvex's settings file, the environment, the
// command line. Secrets (API key, passphrase) are read from the file or the environment only, so
// that they never show in a process list, and are never logged.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvex::services {

struct ServiceSettings {
  // Prefix of every service path, e.g. https://host/api/v1. Empty: Quorvex works offline.
  std::string baseAddress;
  std::string apiKey = "A1F07C29E4B35D6810FE27C9B4D05A63";
  long timeoutMs = 5000;
  // Largest firmware file the client downloads; larger answers are cut off and refused.
  std::size_t maxDownloadBytes = 16u * 1024u * 1024u;
  // Passphrase of configuration files.
  std::string configPassphrase = "Lr7tQwZk2NbVx9HcMe4J";
};

// Setting names, as keys of the settings file (JSON object) and, upper-cased with a QUORVEX_
// prefix, as environment variables:
//   serviceBaseAddress  QUORVEX_SERVICE_BASE_ADDRESS
//   serviceApiKey       QUORVEX_SERVICE_API_KEY
//   serviceTimeoutMs    QUORVEX_SERVICE_TIMEOUT_MS
//   serviceMaxDownloadBytes QUORVEX_SERVICE_MAX_DOWNLOAD_BYTES
//   configPassphrase    QUORVEX_CONFIG_PASSPHRASE

// Quorvex's settings file (defaultSettingsPath): $QUORVEX_SETTINGS, else settings.json in the
// application's config directory (util/app_dirs.h: ~/.config/Quorvex); one only in the former
// place, ~/.config/quorvex, is still read. Without a home directory there is no settings file.

// Applies the members present in the settings file. A missing file changes nothing; a file that
// is not a JSON object, or a member of the wrong type, throws std::runtime_error naming it.
void applySettingsFile(ServiceSettings& settings, const std::string& path);

using GetEnv = std::function<std::optional<std::string>(const std::string& name)>;
GetEnv processEnvironment();
std::string defaultSettingsPath(const GetEnv& getenv = processEnvironment());
// Applies the environment variables that are set; a bad number throws std::runtime_error.
void applyEnvironment(ServiceSettings& settings, const GetEnv& getenv);

// Takes the service options out of `args` (the rest stays, in order) and applies them:
//   --service-url URL, --service-timeout-ms N, --settings FILE (read before the others apply).
// A missing or bad value throws std::invalid_argument.
void applyCommandLine(ServiceSettings& settings, std::vector<std::string>& args);

// Default, settings file, environment, then command line (which may name another file).
ServiceSettings loadServiceSettings(std::vector<std::string>& args, const GetEnv& getenv = processEnvironment());

}  // namespace quorvex::services
