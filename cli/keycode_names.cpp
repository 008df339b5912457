#include "cli/keycode_names.h"

#include <cstdio>
#include <unordered_map>

namespace quorvex::cli {

namespace {

const std::unordered_map<int, std::string>& names() {
  static const std::unordered_map<int, std::string> table = [] {
    std::unordered_map<int, std::string> t;
    for (const auto& e : keycodeCatalogue().at("entries")) t.emplace(e.at("code").get<int>(), e.at("name").get<std::string>());
    return t;
  }();
  return table;
}

std::string hexCode(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code) & 0xFFFFu);
  return text;
}

}  // namespace

std::string keyName(int code) {
  if (code == 0) return "-";
  const auto& table = names();
  // A combination: one key with modifier bits (Ctrl 1, Shift 2, Alt 4, Win 8) in the high byte;
  // the few ready-made ones the catalogue names keep their own name.
  if (code > 0x1000 && code < 0x2000 && !table.contains(code)) {
    const int modifiers = ((code - 0x1000) >> 8) & 0xFF;
    const int usage = (code - 0x1000) & 0xFF;
    std::string out;
    for (const auto& [bit, label] : {std::pair{8, "Win"}, {4, "Alt"}, {2, "Shift"}, {1, "Ctrl"}}) {
      if (modifiers & bit) out += std::string(label) + "+";
    }
    const auto it = table.find(usage);
    return out + (it != table.end() ? it->second : "key " + std::to_string(usage));
  }
  const auto it = table.find(code);
  return it != table.end() ? it->second : hexCode(code);
}

}  // namespace quorvex::cli
