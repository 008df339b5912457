/*
 * Finds the opened keyboard's record, reads and sets global settings through the SDK, and shapes
 * progress records for the configuration export and import.
 */
#include "services/config/config_ops.h"

#include "device/protocol/enums.h"

namespace quorvex::services {

nlohmann::json openedDevice(sdk::DeviceSdk& sdk) {
  auto& base = sdk.deviceBase();
  for (const auto& d : base.devices()) {
    // An empty id means nothing is open, so it must not match a record whose own id is empty.
    if (!base.id().empty() && d.id == base.id()) {
      return {{"vendorId", d.vendorId}, {"productId", d.productId}, {"productName", d.productName},
              {"usage", d.usage}, {"usagePage", d.usagePage}};
    }
  }
  throw DeviceError("No keyboard is open");
}

Awaitable<std::string> readAxisStatus(sdk::DeviceSdk& sdk) {
  const proto::AxisList list = co_await sdk.globalSettingController.getAxisList();
  co_return list.list.empty() ? "v2" : "v1";
}

Awaitable<void> setOsMode(sdk::DeviceSdk& sdk, const std::string& mode) {
  const std::optional<int> value = proto::enumValue(proto::OsModeTable, mode);
  if (!value) throw DeviceError("Unknown OS mode: " + mode);
  co_await sdk.globalSettingController.setSystemType(static_cast<proto::OsMode>(*value));
}

void reportProgress(const sdk::ProgressFn& progress, const char* step, int current, int total) {
  if (!progress) return;
  // Integer division rounds down, so 3 of 8 gives 37. A total of zero counts as finished and
  // avoids dividing by zero.
  const int percentage = total > 0 ? current * 100 / total : 100;
  progress({{"step", step}, {"current", current}, {"total", total}, {"percentage", percentage}});
}

}  // namespace quorvex::services
