/*
 * Pairs each request builder of the performance protocol with the decoder for its reply and runs
 * both through the shared DeviceBase. Setting a record uses the same decoder as getting one,
 * because the reply holds a record of the same form. The controller has no state besides its
 * reference to the base, which must outlive any call still waiting.
 */
#include "device/sdk/performance_controller.h"


namespace quorvex::sdk {

namespace pp = proto::performanceProtocol;


Awaitable<proto::PerformanceData> PerformanceController::getPerformance(int row, int col) {
  co_return co_await base_.sendProtocol(pp::getPerformance(row, col), pp::getPerformanceData);
}

Awaitable<proto::PerformanceData> PerformanceController::setPerformance(int row, int col, proto::PerformanceData data) {
  // Built before the first suspension: a travel that is not a finite number fails here.
  const hid::OutReport report = pp::setPerformance(row, col, data);
  // The report is a local of the coroutine, so it stays alive in the frame until the reply has
  // arrived.
  co_return co_await base_.sendProtocol(report, pp::getPerformanceData);
}

Awaitable<proto::AxisRowData> PerformanceController::getADC(int row) {
  co_return co_await base_.sendProtocol(pp::getADC(row), pp::getADCData);
}

Awaitable<proto::AxisRowData> PerformanceController::getRoute(int row) {
  co_return co_await base_.sendProtocol(pp::getRoute(row), pp::getRouteData);
}

Awaitable<proto::AxisRowData> PerformanceController::getCalibrationStatus(int row) {
  co_return co_await base_.sendProtocol(pp::getCalibrate(row), pp::getCalibrateData);
}

Awaitable<proto::AxisRowData> PerformanceController::getKeyStatus(int row) {
  co_return co_await base_.sendProtocol(pp::getKeyStatus(row), pp::getKeyStatusData);
}

}  // namespace quorvex::sdk
