#pragma once
// Where Quorvex keeps the user's files, after the XDG base directory convention. Every path in
// the application that lives in the user's home comes from here.
//
//   config   $XDG_CONFIG_HOME/Quorvex, else ~/.config/Quorvex        settings.json, page-storage.json
//   data     $XDG_DATA_HOME/Quorvex, else ~/.local/share/Quorvex     backups/, the window's web data
//   cache    $XDG_CACHE_HOME/Quorvex, else ~/.cache/Quorvex          the window's web cache
//   runtime  $XDG_RUNTIME_DIR/Quorvex, else the cache directory      the single-instance heartbeat
//
// A variable counts only when it holds an absolute path (the convention says to ignore others).
// The home directory is $HOME, else the account's entry in the password database.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvex {

inline constexpr const char* kAppDirectoryName = "Quorvex";

// An environment variable's value, or nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup environmentLookup();

struct AppDirectories {
  std::filesystem::path config;
  std::filesystem::path data;
  std::filesystem::path cache;
  std::filesystem::path runtime;
  // Where the settings file lived before it joined the page storage: $XDG_CONFIG_HOME/quorvex.
  std::filesystem::path formerConfig;
  // Neither $XDG_CONFIG_HOME nor a home directory is known: the config directory then lies in the
  // temporary directory that every user shares, and nothing that grants trust is read from there.
  bool configInSharedTemp = false;
};

AppDirectories appDirectories(const EnvLookup& env = environmentLookup());

// `name` in the config directory; while no file by that name stands there but one does in the
// former config directory, that one, so that settings written before the move still count.
std::filesystem::path configFile(const AppDirectories& dirs, const std::string& name);

}  // namespace quorvex
