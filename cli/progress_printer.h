#pragma once
// How the command line draws the progress of a long operation, whichever command runs it.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "device/sdk/operation_registry.h"

namespace quorvex::cli {

// Two forms, one per kind of record:
//   steps (firmware, screen and voice updates: {updateStatus, percentage, current, total}): on a
//     terminal one bar redrawn in place, otherwise one line per step and per tenth of the bytes
//     written;
//   a labelled percentage (configuration export and import: {percentage}): "LABEL N%" redrawn in
//     place on a terminal, otherwise one line per tenth.
class ProgressPrinter {
 public:
  // Draws steps.
  ProgressPrinter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  // Draws "LABEL N%".
  ProgressPrinter(std::ostream& out, bool terminal, std::string label)
      : out_(out), terminal_(terminal), label_(std::move(label)) {}

  void operator()(const nlohmann::json& record);
  // Ends a bar line still being drawn.
  void finish();

 private:
  void drawStep(const nlohmann::json& record);
  void drawPercentage(const nlohmann::json& record);

  std::ostream& out_;
  bool terminal_;
  std::optional<std::string> label_;
  std::string lastStep_;
  int lastTenth_ = -1;
  bool barOpen_ = false;
};

// The progress callback of a controller or service, drawing on `printer`; `adapt`, when given,
// rewrites each record first (a command's own names for its steps).
sdk::ProgressFn drawProgress(std::shared_ptr<ProgressPrinter> printer,
                             std::function<nlohmann::json(const nlohmann::json&)> adapt = {});

}  // namespace quorvex::cli
