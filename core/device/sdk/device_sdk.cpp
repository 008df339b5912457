/*
 * Builds one DeviceBase, binds the command group controllers to it and fills a registry through
 * which the same operations can be called by name. Typed calls go straight to a controller, while
 * call() looks the name up and awaits the operation found. Both routes end in the same controllers
 * and therefore share one device connection.
 */
#include "device/sdk/device_sdk.h"
#include "device/sdk/operations/device_operations.h"
#include "device/sdk/operations/displayer_operations.h"
#include "device/sdk/operations/global_setting_operations.h"
#include "device/sdk/operations/handle_operations.h"
#include "device/sdk/operations/higher_key_operations.h"
#include "device/sdk/operations/key_model_operations.h"
#include "device/sdk/operations/key_operations.h"
#include "device/sdk/operations/lighting_operations.h"
#include "device/sdk/operations/macro_operations.h"
#include "device/sdk/operations/performance_operations.h"
#include "device/sdk/operations/system_operations.h"
#include "device/sdk/operations/three_mode_operations.h"
#include "device/sdk/operations/touch_operations.h"
#include "device/sdk/operations/voice_operations.h"

#include "util/log.h"

namespace quorvex::sdk {

namespace {
// Carries the caller's settings over to DeviceBase field by field, so a field added to
// DeviceSdkSettings has no effect on the base until it is copied here too.
DeviceBaseSettings baseSettings(const DeviceSdkSettings& s) {
  DeviceBaseSettings b;
  b.configs = s.configs;
  b.transport = s.transport;
  return b;
}
}  // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// deviceBase_ must stay declared before the controllers that dereference it, and the three
// controllers given to keyModelReader before that reader.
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
  // Runs in the body because registry_ is the last member declared and exists only once the member
  // initialisation is over.
  registerOperations();
}

// Members go in reverse order of declaration: the registry first, then the reader and the
// controllers, and deviceBase_ last, so the references to it stay valid until their holders are
// gone.
DeviceSdk::~DeviceSdk() = default;

void DeviceSdk::reconnection(hid::HidHandlePtr handle, std::string id) {
  // The completion handler drops both the exception and the bool result, so a failed reconnection
  // does not reach the caller from here.
  asio::co_spawn(deviceBase_->executor(), deviceBase_->reconnection(std::move(handle), std::move(id), false),
                 [](std::exception_ptr, bool) {});
}

Awaitable<nlohmann::json> DeviceSdk::call(std::string_view name, nlohmann::json args, ProgressFn progress) {
  const Operation* op = registry_.find(name);
  // Thrown inside the coroutine, so the caller sees it when awaiting the result.
  if (!op) throw DeviceError("Unknown operation: " + std::string(name));
  // A call without arguments may pass null; operations then get an empty array. Other JSON values
  // go on unchanged.
  if (args.is_null()) args = nlohmann::json::array();
  co_return co_await op->call(args, std::move(progress));
}

// An operation can be found by call() only after its group has been registered here, so a new
// controller needs a line of its own.
void DeviceSdk::registerOperations() {
  registerDeviceOperations(registry_, *this);
  registerGlobalSettingOperations(registry_, globalSettingController);
  registerThreeModeOperations(registry_, threeModeController);
  registerHandleOperations(registry_, handleController);
  registerKeyOperations(registry_, keyController);
  registerPerformanceOperations(registry_, performanceController);
  registerHigherKeyOperations(registry_, higherKeyController);
  registerMacroOperations(registry_, macroController);
  registerLightingOperations(registry_, lightingController);
  registerDisplayerOperations(registry_, displayerController);
  registerSystemOperations(registry_, systemController);
  registerVoiceOperations(registry_, voiceController);
  registerTouchOperations(registry_, touchController);
  registerKeyModelOperations(registry_, keyModelReader);
}

}  // namespace quorvex::sdk
