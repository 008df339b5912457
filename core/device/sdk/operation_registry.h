#pragma once
// Facade operations by name, for callers that speak JSON (the CLI's `call`, the host's bridge).
// Arguments are a JSON array, positional as in the facade; the result is JSON.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/asio.h"

namespace quorvex::sdk {

// Receives progress records of long operations, in order, on the core's executor.
using ProgressFn = std::function<void(const nlohmann::json& progress)>;

struct Operation {
  std::string name;
  std::string args;    // argument shape, e.g. "(id: string)"
  std::string result;  // result shape
  std::function<Awaitable<nlohmann::json>(const nlohmann::json& args, ProgressFn progress)> call;
  // Whether the operation reports progress; front ends that pass a progress receiver last use it
  // to tell that receiver from an argument.
  bool progress = false;
};

// The registry's description for front ends: [{name, args, result, progress}, ...] in
// registration order.
nlohmann::json describeOperations(const std::vector<Operation>& ops);

class OperationRegistry {
 public:
  void add(Operation op);
  const Operation* find(std::string_view name) const;
  const std::vector<Operation>& all() const { return ops_; }

 private:
  std::vector<Operation> ops_;
};

}  // namespace quorvex::sdk

