#pragma once
// Key names for the command line, from the keycode catalogue the interface reads too
// (data/keycodes.json, compiled in).
#include <string>

#include <nlohmann/json.hpp>

namespace quorvex::cli {

// The catalogue: {entries: [{code, name, comm, typeof, type, hex16}], lists, icons}.
const nlohmann::json& keycodeCatalogue();

// The catalogue's name of `code`; a combination as its modifiers and key ("Ctrl+Shift+Esc"); the
// empty key as "-"; anything else as its number ("0x1234").
std::string keyName(int code);

}  // namespace quorvex::cli
