/*
 * Reads one layer of the keyboard's key matrix row by row and prints it as JSON or as a text grid.
 * Each row takes two operations, one for the key shapes and one for the codes. The rows are
 * collected before printing starts, so a failing read leaves no partial output.
 */
#include "cli/keys_command.h"

#include <iomanip>

#include "app/exit_codes.h"
#include "cli/keycode_names.h"

namespace quorvex::cli {

namespace {

constexpr int kRows = 6;
constexpr int kColumns = 21;
constexpr int kCellWidth = 9;

}  // namespace

Awaitable<int> keysCommand(sdk::DeviceSdk& sdk, std::vector<std::string> args, bool json, std::ostream& out,
                           std::ostream& err) {
  int layer = 0;
  // A single character from 0 to 3 is accepted, so 12 and -1 are refused, and subtracting '0'
  // below gives the layer.
  if (args.size() > 1 || (args.size() == 1 && (args[0].size() != 1 || args[0][0] < '0' || args[0][0] > '3'))) {
    err << "keys takes one layer number from 0 (main layer) to 3\n";
    co_return app::kExitUsage;
  }
  if (!args.empty()) layer = args[0][0] - '0';

  nlohmann::json rows = nlohmann::json::array();
  for (int row = 0; row < kRows; ++row) {
    nlohmann::json styleArgs = nlohmann::json::array({{{"row", row}}});
    const nlohmann::json style = co_await sdk.call("getKeyLayoutStyle", styleArgs);
    nlohmann::json layoutArgs = nlohmann::json::array({{{"layer", layer}, {"row", row}}});
    const nlohmann::json layout = co_await sdk.call("getKeyLayout", layoutArgs);
    const nlohmann::json& codes = layout.at("keyboardLayout");
    const nlohmann::json& shapes = style.at("keyLayoutStyle");
    nlohmann::json keys = nlohmann::json::array();
    for (int col = 0; col < kColumns && col < static_cast<int>(codes.size()); ++col) {
      // A position without a size is not a key of this model.
      if (col < static_cast<int>(shapes.size()) && shapes[col].value("ratio", 0) == 0) continue;
      const int code = codes[col].get<int>();
      // The column is stored because skipped positions leave gaps: the text grid closes up, while
      // the JSON still tells where a key sits.
      keys.push_back({{"col", col}, {"keycode", code}, {"name", keyName(code)}});
    }
    rows.push_back(std::move(keys));
  }
  if (json) {
    out << nlohmann::json{{"layer", layer}, {"rows", rows}}.dump(2) << "\n";
    co_return app::kExitOk;
  }
  out << (layer == 0 ? std::string("Main layer") : "Fn" + std::to_string(layer) + " layer") << "\n";
  for (const auto& keys : rows) {
    std::string line;
    for (const auto& k : keys) {
      std::string name = k["name"];
      // At most 8 characters stay in a cell of 9, so at least one space separates two names.
      if (name.size() > kCellWidth - 1) name = name.substr(0, kCellWidth - 1);
      line += name + std::string(kCellWidth - name.size(), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
  co_return app::kExitOk;
}

}  // namespace quorvex::cli
