/*
 * Keeps operations in a vector in registration order and finds them by linear scan, so of two with
 * the same name the earlier one answers.
 */
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

void OperationRegistry::add(Operation op) { ops_.push_back(std::move(op)); }

// The pointer aims into the vector, so a later add() may invalidate it.
const Operation* OperationRegistry::find(std::string_view name) const {
  for (const auto& op : ops_) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

nlohmann::json describeOperations(const std::vector<Operation>& ops) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& op : ops) {
    out.push_back({{"name", op.name}, {"args", op.args}, {"result", op.result}, {"progress", op.progress}});
  }
  return out;
}


}  // namespace quorvex::sdk
