/*
 * Offers one operation that reads a whole key model and returns it as a single JSON object. The
 * handler checks the layer, then a coroutine drives the reader, forwards its row count as progress
 * steps and converts the finished model. Gaps stay visible as null keycodes beside the failures
 * list.
 */
#include "device/sdk/operations/key_model_operations.h"

#include "device/sdk/operations/args.h"
#include "device/sdk/operations/higher_key_operations.h"
#include "device/sdk/operations/key_operations.h"
#include "device/sdk/operations/performance_operations.h"
#include "device/sdk/operations/progress_json.h"
#include "util/errors.h"

namespace quorvex::sdk {

using nlohmann::json;

json toJson(const KeyModel& model) {
  json styles = json::array();
  // Only the inner list is taken, so each row is a bare array without the keyLayoutStyle wrapper.
  for (const auto& row : model.styles) styles.push_back(proto::toJson(row)["keyLayoutStyle"]);
  json layers = json::array();
  for (const auto& layer : model.keycodes) {
    json rows = json::array();
    for (const auto& row : layer) {
      json codes = json::array();
      // Presence is tested, not value: a keycode of 0 stays 0 and only an absent one becomes null.
      for (const auto& code : row) codes.push_back(code ? json(*code) : json(nullptr));
      rows.push_back(std::move(codes));
    }
    layers.push_back(std::move(rows));
  }
  json performance = json::array();
  for (const auto& key : model.performance) {
    // Row and col are added to the performance fields themselves, whereas a binding below keeps
    // its record apart under reply.
    json record = proto::toJson(key.data);
    record["row"] = key.row;
    record["col"] = key.col;
    performance.push_back(std::move(record));
  }
  json higherKeys = json::array();
  for (const auto& key : model.bindings) {
    higherKeys.push_back({{"row", key.row}, {"col", key.col}, {"reply", proto::toJson(key.record)}});
  }
  return {{"layer", model.layer},       {"keyLayoutStyle", std::move(styles)}, {"layers", std::move(layers)},
          {"performance", std::move(performance)}, {"higherKeys", std::move(higherKeys)},
          {"failures", model.failures}, {"exchanges", model.exchanges}};
}

namespace {

// A free coroutine: a suspended call owns everything it uses.
Awaitable<json> readKeyModel(KeyModelReader& reader, int layer, ProgressFn progress) {
  // The callback owns the progress sink, so it stays usable while the reader runs. After three of
  // six rows it reports current 3, total 6.
  KeyModelProgressFn rows = [sink = progressTo(std::move(progress))](int done, int total) {
    report(sink, progressStep("readKeys", static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total)));
  };
  const KeyModel model = co_await reader.read(layer, std::move(rows));
  co_return toJson(model);
}

}  // namespace

void registerKeyModelOperations(OperationRegistry& registry, KeyModelReader& reader) {
  addOperation(registry, "readKeyModel", "({layer})",
               "{layer, keyLayoutStyle: style[21][6] | [], layers: (keycode | null)[21][6][4], "
               "performance: {row, col, ...getPerformance}[], higherKeys: {row, col, reply}[], failures: string[], "
               "exchanges}; progress {step: \"readKeys\", current: rows done, total: 6, percentage}",
               [&reader](Args args, ProgressFn progress) {
                 // Range-checked before the coroutine starts, so a bad layer never reaches the
                 // reader.
                 const int layer = static_cast<int>(args.record().field("layer").wholeIn(0, kModelLayers - 1));
                 return readKeyModel(reader, layer, std::move(progress));
               },
               true);
}

}  // namespace quorvex::sdk
