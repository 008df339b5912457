#pragma once
// Performance group (4): per-key travel records and live row data, one exchange per operation
// through the device base's queue. Each operation resolves with the decoded reply, or fails as
// the queue does ("timeout" after the transport's attempts, a transport error). Values are sent
// as given; nothing is range-checked.
//
// Facade operations (one record argument each):
//   getPerformance({row, col})      -> the thirteen fields of the record (travels in millimetres)
//   setPerformance({row, col, mode, normalPress, rtFirstTouch, rtPress, rtRelease,
//                   pressDeadStroke, releaseDeadStroke, [normalRelease, axis, calibrate,
//                   axisV2Id, axisRangeMax, axisCoefficient]})
//                                   -> the record as the keyboard stored it; the bracketed fields
//                                      are sent as 0 when missing (other fields are ignored)
//   getADCSample({row}) -> {adc, row, data[30]}, getRoute({row}) -> {route, row, data[30]},
//   getCalibrationStatus({row}) -> {calibrate, row, data[30]},
//   getKeyStatus({row}) -> {keyStatus, row, data[30]}
#include "device/protocol/performance_protocol.h"
#include "device/sdk/device_base.h"

namespace quorvex::sdk {

class PerformanceController {
 public:
  explicit PerformanceController(DeviceBase& base) : base_(base) {}

  Awaitable<proto::PerformanceData> getPerformance(int row, int col);
  // The reply carries the record as stored.
  Awaitable<proto::PerformanceData> setPerformance(int row, int col, proto::PerformanceData data);
  // Live data of a matrix row, 30 values each, index = column.
  Awaitable<proto::AxisRowData> getADC(int row);
  Awaitable<proto::AxisRowData> getRoute(int row);
  Awaitable<proto::AxisRowData> getCalibrationStatus(int row);
  Awaitable<proto::AxisRowData> getKeyStatus(int row);

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
