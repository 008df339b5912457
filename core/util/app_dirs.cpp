/*
 * Works out the user's directories and creates none of them. appDirectories resolves each base
 * from an absolute XDG variable, then the home directory, then the temporary directory, and
 * configFile chooses between the current and former config directories. Variables are read through
 * the EnvLookup passed in, so a caller can supply its own.
 */
#include "util/app_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace quorvex {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteVariable(const EnvLookup& env, const char* name) {
  const std::optional<std::string> value = env(name);
  if (!value || value->empty() || !fs::path(*value).is_absolute()) return std::nullopt;
  return fs::path(*value);
}

std::optional<fs::path> homeDirectory(const EnvLookup& env) {
  if (auto home = absoluteVariable(env, "HOME")) return home;
  // A service or a sudo session may run without $HOME; the account still has a home.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, hence the fallback size.
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with found left null when the account has no entry, so both are checked.
  // pw_dir points into buffer and is copied before that is freed.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      fs::path(found->pw_dir).is_absolute()) {
    return fs::path(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace

EnvLookup environmentLookup() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

AppDirectories appDirectories(const EnvLookup& env) {
  const std::optional<fs::path> home = homeDirectory(env);
  AppDirectories dirs;
  bool shared = false;
  // Each call resets shared, so it describes only the latest base.
  auto base = [&](const char* variable, const char* underHome) -> fs::path {
    shared = false;
    if (auto value = absoluteVariable(env, variable)) return *value;
    if (home) return *home / underHome;
    shared = true;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return (ec ? fs::path("/tmp") : temp) / underHome;
  };
  const fs::path configHome = base("XDG_CONFIG_HOME", ".config");
  // Must be read before the next call to base overwrites shared.
  dirs.configInSharedTemp = shared;
  const fs::path cacheHome = base("XDG_CACHE_HOME", ".cache");
  const std::optional<fs::path> runtimeDir = absoluteVariable(env, "XDG_RUNTIME_DIR");
  dirs.config = configHome / kAppDirectoryName;
  dirs.data = base("XDG_DATA_HOME", ".local/share") / kAppDirectoryName;
  dirs.cache = cacheHome / kAppDirectoryName;
  dirs.runtime = (runtimeDir ? *runtimeDir : cacheHome) / kAppDirectoryName;
  dirs.formerConfig = configHome / "quorvex";
  return dirs;
}

fs::path configFile(const AppDirectories& dirs, const std::string& name) {
  const fs::path current = dirs.config / name;
  std::error_code ec;
  // With no file in either place the current path is returned, so a new file is created there. A
  // failed check counts as absent.
  if (fs::exists(current, ec)) return current;
  const fs::path former = dirs.formerConfig / name;
  if (fs::is_regular_file(former, ec)) return former;
  return current;
}

}  // namespace quorvex
