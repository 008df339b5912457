#include "device/sdk/device_sdk.h"
#include "device/sdk/operations/key_model_operations.h"
#include "device/sdk/operations/key_operations.h"
#include "device/sdk/operations/lighting_operations.h"
#include "device/sdk/operations/macro_operations.h"
#include "device/sdk/operations/performance_operations.h"
#include "device/sdk/operations/displayer_operations.h"
#include "device/sdk/operations/handle_operations.h"
#include "device/sdk/operations/touch_operations.h"
#include "device/sdk/operations/voice_operations.h"

#include "util/log.h"

namespace quorvex::sdk {

namespace {
DeviceBaseSettings baseSettings(const DeviceSdkSettings& s) {
  DeviceBaseSettings b;
  b.configs = s.configs;
  b.transport = s.transport;
  return b;
}
}  // namespace

DeviceSdk::DeviceSdk(const Executor& ex, hid::HidBackend& backend, DeviceSdkSettings settings)
    : deviceBase_(std::make_unique<DeviceBase>(ex, backend, baseSettings(settings))), deviceController(*deviceBase_),
      globalSettingController(*deviceBase_),
      threeModeController(*deviceBase_),
      handleController(*deviceBase_),
      keyController(*deviceBase_),
      performanceController(*deviceBase_),
      higherKeyController(*deviceBase_),
      macroController(*deviceBase_),
      lightingController(*deviceBase_),
      displayerController(*deviceBase_),
      systemController(*deviceBase_),
      voiceController(*deviceBase_),
      touchController(*deviceBase_),
      keyModelReader(deviceBase_->executor(), keyController, performanceController, higherKeyController) {
  registerOperations();
}

DeviceSdk::~DeviceSdk() = default;

void DeviceSdk::reconnection(hid::HidHandlePtr handle, std::string id) {
  asio::co_spawn(deviceBase_->executor(), deviceBase_->reconnection(std::move(handle), std::move(id), false),
                 [](std::exception_ptr, bool) {});
}

Awaitable<nlohmann::json> DeviceSdk::call(std::string_view name, nlohmann::json args, ProgressFn progress) {
  const Operation* op = registry_.find(name);
  if (!op) throw DeviceError("Unknown operation: " + std::string(name));
  if (args.is_null()) args = nlohmann::json::array();
  co_return co_await op->call(args, std::move(progress));
}

void DeviceSdk::registerOperations() {
  registry_.add({"getDevices", "()", "device record[]", [this](const nlohmann::json&, ProgressFn) -> Awaitable<nlohmann::json> {
                   nlohmann::json out = nlohmann::json::array();
                   const auto devices = co_await getDevices();
                   for (const auto& r : devices) out.push_back(hid::toJson(r));
                   co_return out;
                 }});
  registry_.add({"requestDevice", "()", "device record | null",
                 [this](const nlohmann::json&, ProgressFn) -> Awaitable<nlohmann::json> {
                   auto& service = deviceBase_->hidService();
                   const hid::HidHandlePtr chosen = co_await service.requestDevice();
                   if (!chosen) co_return nullptr;
                   co_return hid::toJson(service.hidDevices().at(chosen->id()));
                 }});
  registry_.add({"init", "(id: string)", "device record | null",
                 [this](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                   auto record = init(argAt<std::string>(args, 0, *registry_.find("init")));
                   co_return record ? hid::toJson(*record) : nlohmann::json(nullptr);
                 }});
  registry_.add({"closeDevice", "()", "null", [this](const nlohmann::json&, ProgressFn) -> Awaitable<nlohmann::json> {
                   closeDevice();
                   co_return nullptr;
                 }});
  registry_.add({"getProtocolVersion", "()", "{mainVersion, subVersion, hardwareVersion, softwareVersion}",
                 [this](const nlohmann::json&, ProgressFn) -> Awaitable<nlohmann::json> {
                   co_return proto::toJson(co_await getProtocolVersion());
                 }});
  registry_.add({"getDevicesInfo", "()", "{type, subType, boardId, appVersion, pcbVersion, runModeVersion, sn, timestamp}",
                 [this](const nlohmann::json&, ProgressFn) -> Awaitable<nlohmann::json> {
                   co_return proto::toJson(co_await getDevicesInfo());
                 }});
  registry_.add({"getDeviceFeature", "()", "{axisType, connectionMode, basicFunctions, extendedFunctions}",
                 [this](const nlohmann::json&, ProgressFn) -> Awaitable<nlohmann::json> {
                   co_return proto::toJson(co_await getDeviceFeature());
                 }});
  globalSettingController.registerOperations(registry_);
  threeModeController.registerOperations(registry_);
  registerHandleOperations(registry_, handleController);
  registerKeyOperations(registry_, keyController);
  registerPerformanceOperations(registry_, performanceController);
  higherKeyController.registerOperations(registry_);
  registerMacroOperations(registry_, macroController);
  registerLightingOperations(registry_, lightingController);
  registerDisplayerOperations(registry_, displayerController);
  systemController.registerOperations(registry_);
  registerVoiceOperations(registry_, voiceController);
  registerTouchOperations(registry_, touchController);
  registerKeyModelOperations(registry_, keyModelReader);
}

}  // namespace quorvex::sdk
