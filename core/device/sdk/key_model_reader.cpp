/*
 * Builds a KeyModel by starting reads early and collecting their results later in a fixed order.
 * The shown layer's keycodes decide which keys get performance and binding reads, so those rows
 * are settled first; geometry, the other layers and the per-key results follow. settle hands back
 * a value or an error, which lets the collection go on past a failure. Optional data that fails is
 * named in the model's failures, while the first required failure is kept and rethrown at the end.
 */
#include "device/sdk/key_model_reader.h"

#include <exception>
#include <utility>

#include "device/sdk/higher_key_controller.h"
#include "device/sdk/key_controller.h"
#include "device/sdk/performance_controller.h"
#include "device/sdk/settle_all.h"
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::sdk {

namespace {

using Codes = std::array<std::optional<std::uint16_t>, kModelCols>;

std::string where(int row, int col) { return std::to_string(row) + "," + std::to_string(col); }

// The reads started for one row of the shown layer once its keycodes were known.
struct KeyReads {
  // The three vectors run in parallel: index i in each belongs to the key at cols[i].
  std::vector<int> cols;
  std::vector<Pending<proto::PerformanceData>> performance;
  std::vector<Pending<std::optional<proto::HigherKeyRecord>>> bindings;
};

}  // namespace

// The layer indexes model.keycodes directly, so it has to be 0 to 3.
Awaitable<KeyModel> KeyModelReader::read(int layer, KeyModelProgressFn progress) {
  KeyModel model;
  model.layer = layer;
  const auto report = [&](int rowsDone) {
    if (progress) progress(rowsDone, kModelRows);
  };
  report(0);

  // Queue order: the shown layer's rows first, since the per-key reads wait for them; then the
  // geometry and the other layers, which keep the queue busy while those per-key reads are made.
  std::vector<Pending<proto::KeyLayoutRow>> shownRows;
  for (int row = 0; row < kModelRows; ++row) shownRows.push_back(start(ex_, keys_.getKeyLayout(layer, row)));
  std::vector<Pending<proto::KeyLayoutStyle>> styleRows;
  for (int row = 0; row < kModelRows; ++row) styleRows.push_back(start(ex_, keys_.getKeyLayoutStyle(row)));
  struct OtherRow {
    int layer;
    int row;
    Pending<proto::KeyLayoutRow> pending;
  };
  std::vector<OtherRow> otherRows;
  for (int other = 0; other < kModelLayers; ++other) {
    if (other == layer) continue;
    for (int row = 0; row < kModelRows; ++row) otherRows.push_back({other, row, start(ex_, keys_.getKeyLayout(other, row))});
  }
  // For a shown layer of 0 to 3 this is 6 + 6 + 18 = 30; single-key retries and per-key reads add
  // to it below.
  model.exchanges = static_cast<int>(shownRows.size() + styleRows.size() + otherRows.size());

  // A failed row read is made again key by key; keys that still do not answer stay empty.
  const auto keyByKey = [&](int onLayer, int row) -> Awaitable<Codes> {
    std::vector<Pending<proto::KeyCodeEntry>> keys;
    for (int col = 0; col < kModelCols; ++col) keys.push_back(start(ex_, keys_.getKeyCode(onLayer, row, col)));
    model.exchanges += kModelCols;
    Codes codes;
    for (int col = 0; col < kModelCols; ++col) {
      auto outcome = co_await settle(keys[col]);
      if (outcome.value) codes[col] = outcome.value->keycode;
    }
    co_return codes;
  };
  // These lambdas are coroutines that reach their captures through the closure object, so each
  // call has to be awaited while the lambda is still in scope.
  const auto rowCodes = [&](const Pending<proto::KeyLayoutRow>& pending, int onLayer, int row) -> Awaitable<Codes> {
    auto outcome = co_await settle(pending);
    if (outcome.value) {
      Codes codes;
      for (int col = 0; col < kModelCols && col < static_cast<int>(outcome.value->keyboardLayout.size()); ++col) {
        codes[col] = outcome.value->keyboardLayout[col];
      }
      co_return codes;
    }
    logLine("getKeyLayout " + std::to_string(onLayer) + "/" + std::to_string(row) + " failed; reading its keys one by one");
    co_return co_await keyByKey(onLayer, row);
  };

  std::exception_ptr fatal;
  std::vector<KeyReads> perRow(kModelRows);
  for (int row = 0; row < kModelRows; ++row) {
    Codes codes = co_await rowCodes(shownRows[row], layer, row);
    for (int col = 0; col < kModelCols; ++col) {
      model.keycodes[layer][row][col] = codes[col];
      if (!codes[col]) {
        // The first failure is kept and the loop goes on, so the remaining rows and their per-key
        // reads are still settled before the throw.
        if (!fatal) {
          fatal = std::make_exception_ptr(DeviceError("Cannot read the keycodes of row " + std::to_string(row) +
                                                      " on layer " + std::to_string(layer)));
        }
        continue;
      }
      // A key with keycode 0 gets neither per-key read, so it has no entry in performance or
      // bindings.
      if (*codes[col] == 0) continue;
      perRow[row].cols.push_back(col);
      perRow[row].performance.push_back(start(ex_, performance_.getPerformance(row, col)));
      perRow[row].bindings.push_back(start(ex_, higherKeys_.getHigherKey(row, col)));
      model.exchanges += 2;
    }
  }

  for (int row = 0; row < kModelRows; ++row) {
    auto outcome = co_await settle(styleRows[row]);
    if (outcome.value) {
      model.styles.push_back(std::move(*outcome.value));
    } else {
      model.failures.push_back("getKeyLayoutStyle " + std::to_string(row));
    }
  }
  // Failed rows are skipped above, so after one failure a style's index would no longer equal its
  // row: without row 2, row 3 would sit at index 2. A partial list is therefore dropped whole.
  if (static_cast<int>(model.styles.size()) != kModelRows) model.styles.clear();

  for (const OtherRow& other : otherRows) {
    Codes codes = co_await rowCodes(other.pending, other.layer, other.row);
    for (int col = 0; col < kModelCols; ++col) {
      model.keycodes[other.layer][other.row][col] = codes[col];
      if (!codes[col]) model.failures.push_back("getKeyCode " + std::to_string(other.layer) + "/" + where(other.row, col));
    }
  }

  for (int row = 0; row < kModelRows; ++row) {
    KeyReads& reads = perRow[row];
    for (std::size_t i = 0; i < reads.cols.size(); ++i) {
      auto outcome = co_await settle(reads.performance[i]);
      if (outcome.value) {
        model.performance.push_back({row, reads.cols[i], std::move(*outcome.value)});
      } else if (!fatal) {
        fatal = outcome.error;
      }
    }
    for (std::size_t i = 0; i < reads.cols.size(); ++i) {
      auto outcome = co_await settle(reads.bindings[i]);
      if (outcome.error) {
        model.failures.push_back("getHigherKey " + where(row, reads.cols[i]));
      } else if (*outcome.value) {
        // The outer optional says the read succeeded, the inner one whether the key has a binding;
        // an unbound key is neither listed nor counted as a failure.
        model.bindings.push_back({row, reads.cols[i], std::move(**outcome.value)});
      }
    }
    // Progress moves on from 0 only here, after the geometry and the other layers have been
    // settled too.
    report(row + 1);
  }

  // Everything started has ended before a failure is reported, so no read of this call is still
  // queued when the caller hears of it.
  if (fatal) std::rethrow_exception(fatal);
  co_return model;
}

}  // namespace quorvex::sdk
