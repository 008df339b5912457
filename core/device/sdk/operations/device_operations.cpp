/*
 * Publishes device listing, choosing, opening, closing and the identification reads as named
 * operations. A call runs a small lambda that takes any argument out of the caller's JSON and
 * returns a coroutine, which uses the facade and converts the result to JSON. The lambdas hold the
 * facade by reference, so it must outlive the registry's use.
 */
#include "device/sdk/operations/device_operations.h"

#include <string>
#include <utility>
#include <vector>

#include "device/sdk/device_sdk.h"
#include "device/sdk/operations/args.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

// Free coroutines: a suspended call owns everything it uses.
Awaitable<json> devicesOf(DeviceSdk& sdk) {
  const std::vector<hid::DeviceRecord> devices = co_await sdk.getDevices();
  json out = json::array();
  for (const auto& r : devices) out.push_back(hid::toJson(r));
  co_return out;
}

Awaitable<json> requestDevice(DeviceSdk& sdk) {
  auto& service = sdk.deviceBase().hidService();
  const hid::HidHandlePtr chosen = co_await service.requestDevice();
  // No handle means no device was chosen; the caller gets JSON null, not an error.
  if (!chosen) co_return nullptr;
  co_return hid::toJson(service.hidDevices().at(chosen->id()));
}

// Nothing is awaited here; being a coroutine gives it the result type the registry expects. The id
// is taken by value so that the coroutine owns it.
Awaitable<json> init(DeviceSdk& sdk, std::string id) {
  const std::optional<hid::DeviceRecord> record = sdk.init(id);
  co_return record ? hid::toJson(*record) : json(nullptr);
}

Awaitable<json> closeDevice(DeviceSdk& sdk) {
  sdk.closeDevice();
  co_return nullptr;
}

template <class T>
Awaitable<json> jsonOf(Awaitable<T> read) {
  co_return proto::toJson(co_await std::move(read));
}

}  // namespace

void registerDeviceOperations(OperationRegistry& r, DeviceSdk& sdk) {
  addOperation(r, "getDevices", "()", "device record[]", [&sdk](Args, ProgressFn) { return devicesOf(sdk); });
  addOperation(r, "requestDevice", "()", "device record | null", [&sdk](Args, ProgressFn) { return requestDevice(sdk); });
  // text() copies the id before the coroutine is created, so a bad argument throws from the call
  // itself and the coroutine needs nothing from the caller's JSON.
  addOperation(r, "init", "(id: string)", "device record | null",
               [&sdk](Args args, ProgressFn) { return init(sdk, args.at(0).text()); });
  addOperation(r, "closeDevice", "()", "null", [&sdk](Args, ProgressFn) { return closeDevice(sdk); });
  addOperation(r, "getProtocolVersion", "()", "{mainVersion, subVersion, hardwareVersion, softwareVersion}",
               [&sdk](Args, ProgressFn) { return jsonOf(sdk.getProtocolVersion()); });
  addOperation(r, "getDevicesInfo", "()", "{type, subType, boardId, appVersion, pcbVersion, runModeVersion, sn, timestamp}",
               [&sdk](Args, ProgressFn) { return jsonOf(sdk.getDevicesInfo()); });
  addOperation(r, "getDeviceFeature", "()", "{axisType, connectionMode, basicFunctions, extendedFunctions}",
               [&sdk](Args, ProgressFn) { return jsonOf(sdk.getDeviceFeature()); });
}

}  // namespace quorvex::sdk
