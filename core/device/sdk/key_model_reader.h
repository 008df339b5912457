#pragma once
// Reads a keyboard's whole key model in one go: the geometry of every matrix row, the keycodes of
// all four layers, and, for every key of the shown layer, its performance record and advanced-key
// binding. Every read is handed to the device base's queue as soon as it can be known, so the
// queue is never idle waiting for a caller: the load costs the link time and little more.
//
// Keycodes come from row reads (21 per exchange). A row read that fails is retried as single-key
// reads for that row alone. Failure rules:
// - a row of the shown layer that cannot be read, key by key either, or a performance record that
//   cannot be read, fails the whole read (the caller keeps the model it had);
// - the geometry, another layer's keycodes and advanced-key bindings that cannot be read are left
//   empty and named in `failures`, and the read succeeds.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/protocol/higher_key_protocol.h"
#include "device/protocol/key_protocol.h"
#include "device/protocol/performance_protocol.h"
#include "util/asio.h"

namespace quorvex::sdk {

class KeyController;
class PerformanceController;
class HigherKeyController;

inline constexpr int kModelRows = 6;
inline constexpr int kModelCols = 21;
inline constexpr int kModelLayers = 4;

struct KeyModel {
  struct KeyPerformance {
    int row = 0;
    int col = 0;
    proto::PerformanceData data;
  };
  struct KeyBinding {
    int row = 0;
    int col = 0;
    std::optional<proto::HigherKeyRecord> record;  // empty: no advanced key on this key
  };

  int layer = 0;  // the shown layer
  // One per row; empty when the geometry could not be read.
  std::vector<proto::KeyLayoutStyle> styles;
  // keycodes[layer][row][col]; empty where neither the row nor the key's own read answered.
  std::array<std::array<std::array<std::optional<std::uint16_t>, kModelCols>, kModelRows>, kModelLayers> keycodes{};
  // Keys of the shown layer with a keycode other than 0, in matrix order.
  std::vector<KeyPerformance> performance;
  std::vector<KeyBinding> bindings;  // read bindings only, in matrix order
  std::vector<std::string> failures;  // what was left empty, e.g. "getHigherKey 2,5"
  int exchanges = 0;                  // requests sent (retries of the transport not counted)
};

// Rows of the shown layer done so far (0 to 6): each row counts once its keycodes, performance
// records and bindings are in.
using KeyModelProgressFn = std::function<void(int rowsDone, int rows)>;

class KeyModelReader {
 public:
  KeyModelReader(const Executor& ex, KeyController& keys, PerformanceController& performance,
                 HigherKeyController& higherKeys)
      : ex_(ex), keys_(keys), performance_(performance), higherKeys_(higherKeys) {}

  // Fails with the first failure of a shown-layer row or a performance record (see above).
  Awaitable<KeyModel> read(int layer, KeyModelProgressFn progress = {});

 private:
  Executor ex_;
  KeyController& keys_;
  PerformanceController& performance_;
  HigherKeyController& higherKeys_;
};

}  // namespace quorvex::sdk
