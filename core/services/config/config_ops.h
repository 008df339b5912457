#pragma once
// Small helpers shared by the configuration export and import: device operations called by name
// with JSON arguments, and the matrix the key records cover.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "device/sdk/device_sdk.h"
#include "services/config/config_file.h"

namespace quorvex::services {


// Calls a device operation by name (see DeviceSdk::call); fails as the operation does.
Awaitable<nlohmann::json> callOp(sdk::DeviceSdk& sdk, std::string_view name, nlohmann::json args);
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
