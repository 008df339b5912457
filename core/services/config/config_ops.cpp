#include "services/config/config_ops.h"

namespace quorvex::services {

Awaitable<nlohmann::json> callOp(sdk::DeviceSdk& sdk, std::string_view name, nlohmann::json args) {
  co_return co_await sdk.call(name, args);
}

nlohmann::json openedDevice(sdk::DeviceSdk& sdk) {
  auto& base = sdk.deviceBase();
  for (const auto& d : base.devices()) {
    if (!base.id().empty() && d.id == base.id()) {
      return {{"vendorId", d.vendorId}, {"productId", d.productId}, {"productName", d.productName},
              {"usage", d.usage}, {"usagePage", d.usagePage}};
    }
  }
  throw DeviceError("No keyboard is open");
}

Awaitable<std::string> readAxisStatus(sdk::DeviceSdk& sdk) {
  const auto list = co_await callOp(sdk, "getAxisList", nlohmann::json::array());
  const bool own = list.contains("list") && list["list"].is_array() && !list["list"].empty();
  co_return own ? "v1" : "v2";
}

void reportProgress(const sdk::ProgressFn& progress, const char* step, int current, int total) {
  if (!progress) return;
  const int percentage = total > 0 ? current * 100 / total : 100;
  progress({{"step", step}, {"current", current}, {"total", total}, {"percentage", percentage}});
}

}  // namespace quorvex::services
