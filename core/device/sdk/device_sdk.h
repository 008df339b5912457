#pragma once
// The one entry point for everything above the core: the UI bridge, the CLI and the tests.
// Operations forward to the controller of their command group; `operations()` offers the same
// operations by name with JSON arguments and results.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/sdk/device_base.h"
#include "device/sdk/device_controller.h"
#include "device/sdk/global_setting_controller.h"
#include "device/sdk/three_mode_controller.h"
#include "device/sdk/handle_controller.h"
#include "device/sdk/key_controller.h"
#include "device/sdk/performance_controller.h"
#include "device/sdk/higher_key_controller.h"
#include "device/sdk/macro_controller.h"
#include "device/sdk/lighting_controller.h"
#include "device/sdk/displayer_controller.h"
#include "device/sdk/system_controller.h"
#include "device/sdk/voice_controller.h"
#include "device/sdk/touch_controller.h"
#include "device/sdk/key_model_reader.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

struct DeviceSdkSettings {
  std::vector<hid::HidFilter> configs = hid::permissionFilters();
  hid::TransportOptions transport;
};

class DeviceSdk {
  std::unique_ptr<DeviceBase> deviceBase_;  // first: the controllers are bound to it

 public:
  DeviceSdk(const Executor& ex, hid::HidBackend& backend, DeviceSdkSettings settings = {});
  ~DeviceSdk();

  DeviceBase& deviceBase() { return *deviceBase_; }
  DeviceController deviceController;
  GlobalSettingController globalSettingController;
  ThreeModeController threeModeController;
  HandleController handleController;
  KeyController keyController;
  PerformanceController performanceController;
  HigherKeyController higherKeyController;
  MacroController macroController;
  LightingController lightingController;
  DisplayerController displayerController;
  SystemController systemController;
  VoiceController voiceController;
  TouchController touchController;
  // The whole key model in one call (geometry, four layers, performance, advanced keys).
  KeyModelReader keyModelReader;

  Awaitable<std::vector<hid::DeviceRecord>> getDevices() { return deviceBase_->getDevices(); }
  std::optional<hid::DeviceRecord> init(const std::string& id) { return deviceBase_->init(id); }
  void closeDevice() { deviceBase_->closeDevice(); }
  // Started without waiting for it.
  void reconnection(hid::HidHandlePtr handle, std::string id);
  hid::HandlerId on(std::string_view name, EventHandler handler) { return deviceBase_->on(name, std::move(handler)); }
  // Removes every handler of the event.
  void off(std::string_view name) { deviceBase_->off(name); }

  Awaitable<proto::ProtocolVersion> getProtocolVersion() { return deviceController.getDeviceProtocol(); }
  Awaitable<proto::DeviceInfo> getDevicesInfo() { return deviceController.getDevicesInfo(); }
  Awaitable<proto::DeviceFeature> getDeviceFeature() { return deviceController.getDeviceFeature(); }

  const OperationRegistry& operations() const { return registry_; }
  // Adds operations of the core's services (media, files, online) beside the device's, so that
  // every caller finds all of them by name in one place.
  template <class Register>
  void addServiceOperations(Register&& add) {
    add(registry_);
  }
  // Calls an operation by name. Throws DeviceError for an unknown name or bad arguments, and
  // passes the operation's own failures on.
  // `args` is taken by value: a caller done with its arguments moves them in, so large binary
  // arguments (a GIF, a firmware image) are not copied on the way.
  Awaitable<nlohmann::json> call(std::string_view name, nlohmann::json args, ProgressFn progress = {});

 private:
  void registerOperations();

  OperationRegistry registry_;
};

}  // namespace quorvex::sdk
