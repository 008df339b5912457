#pragma once
// Small helpers shared by the configuration export and import: the keyboard's typed writes fed
// from the file's records, and the matrix the key records cover.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "device/sdk/device_sdk.h"
#include "device/sdk/operations/args.h"
#include "util/errors.h"
#include "services/config/config_file.h"

namespace quorvex::services {


// Reads `args` (a list, as an operation receives them) the way operation `op` reads its own, so
// that a bad record in a file is refused with that operation's message before anything is sent.
// `read` gets the operation's reader and returns the typed request; it must not keep the reader.
template <class Read>
auto readAs(sdk::DeviceSdk& sdk, const char* op, const nlohmann::json& args, Read read) {
  const sdk::Operation* operation = sdk.operations().find(op);
  if (!operation) throw DeviceError(std::string("Unknown operation: ") + op);
  return read(sdk::Args(*operation, args));
}
// Switches the keyboard's OS mode ("WIN" or "MAC").
Awaitable<void> setOsMode(sdk::DeviceSdk& sdk, const std::string& mode);

// The opened keyboard's device record as JSON (vendorId, productId, productName, usage,
// usagePage); fails with "No keyboard is open" when none is.
nlohmann::json openedDevice(sdk::DeviceSdk& sdk);

// "v1" when the keyboard lists its own switch types, "v2" when it leaves them to the service.
Awaitable<std::string> readAxisStatus(sdk::DeviceSdk& sdk);

// What an import's writes came to: every write is made and counted, a failed one does not stop
// the others, and the first failure's text is kept for the user.
struct WriteTally {
  int writes = 0;
  int failed = 0;
  std::string firstError;
  void ok() { ++writes; }
  void fail(const std::string& error) {
    ++writes;
    ++failed;
    if (firstError.empty()) firstError = error;
  }
};

// Sends a progress record {step, current, total, percentage} when a receiver is given.
void reportProgress(const sdk::ProgressFn& progress, const char* step, int current, int total);

}  // namespace quorvex::services
