/*
 * Turns progress steps into JSON records and hands them to a receiver.
 */
#include "device/sdk/operations/progress_json.h"

namespace quorvex::sdk {

nlohmann::json toJson(const Progress& progress) {
  nlohmann::json record = {{"current", progress.current},
                           {"total", progress.total},
                           {"percentage", percentOf(progress.current, progress.total)},
                           {progress.stepName, progress.step}};
  // Added last, so a count named like a field above replaces it: one called "total" would
  // overwrite the total.
  for (const auto& [name, count] : progress.counts) record[name] = count;
  return record;
}

ProgressSink progressTo(ProgressFn receiver) {
  if (!receiver) return {};
  return [receiver = std::move(receiver)](const Progress& progress) { receiver(toJson(progress)); };
}

}  // namespace quorvex::sdk
