/*
 * Each method pairs a deviceProtocol request builder with the decoder for its reply and leaves the
 * exchange to DeviceBase. Nothing is kept here, so repeated calls ask again.
 */
#include "device/sdk/device_controller.h"

namespace quorvex::sdk {

namespace dp = proto::deviceProtocol;

Awaitable<proto::ProtocolVersion> DeviceController::getDeviceProtocol() {
  co_return co_await base_.sendProtocol(dp::getDeviceProtocol(), dp::getDeviceProtocolData);
}

Awaitable<proto::DeviceInfo> DeviceController::getDevicesInfo() {
  co_return co_await base_.sendProtocol(dp::getDeviceInfo(), dp::getDeviceInfoData);
}

Awaitable<proto::DeviceFeature> DeviceController::getDeviceFeature() {
  co_return co_await base_.sendProtocol(dp::getDeviceFeature(), dp::getDeviceFeatureData);
}

}  // namespace quorvex::sdk
