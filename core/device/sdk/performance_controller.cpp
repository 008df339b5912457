#include "device/sdk/performance_controller.h"
#include "device/sdk/record_args.h"

#include <cmath>
#include <string>

#include "device/protocol/enums.h"

namespace quorvex::sdk {

namespace pp = proto::performanceProtocol;

namespace {


proto::PerformanceData performanceFrom(const RecordArgs& a) {
  proto::PerformanceData d;
  d.mode = a.integer("mode");
  d.normalPress = a.number("normalPress");
  d.normalRelease = a.numberOr0("normalRelease");  // never edited; sent as 0 when absent
  d.rtFirstTouch = a.number("rtFirstTouch");
  d.rtPress = a.number("rtPress");
  d.rtRelease = a.number("rtRelease");
  d.pressDeadStroke = a.number("pressDeadStroke");
  d.releaseDeadStroke = a.number("releaseDeadStroke");
  // Records of keys without a known switch or from older files lack these.
  d.axis = a.integerOr0("axis");
  d.calibrate = a.integerOr0("calibrate");
  d.axisV2Id = a.integerOr0("axisV2Id");
  d.axisRangeMax = a.integerOr0("axisRangeMax");
  d.axisCoefficient = a.integerOr0("axisCoefficient");
  return d;
}

}  // namespace

Awaitable<proto::PerformanceData> PerformanceController::getPerformance(int row, int col) {
  co_return co_await base_.sendProtocol(pp::getPerformance(row, col), pp::getPerformanceData);
}

Awaitable<proto::PerformanceData> PerformanceController::setPerformance(int row, int col, proto::PerformanceData data) {
  // Built before the first suspension: a travel that is not a finite number fails here.
  const hid::OutReport report = pp::setPerformance(row, col, data);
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

void PerformanceController::registerOperations(OperationRegistry& registry) {
  // Each call reads its record before its first suspension, while `args` is certainly alive.
  registry.add({"getPerformance", "({row, col})",
                "{mode, normalPress, normalRelease, rtFirstTouch, rtPress, rtRelease, pressDeadStroke, "
                "releaseDeadStroke, axis, calibrate, axisV2Id, axisRangeMax, axisCoefficient}",
                [this, &registry](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                  const RecordArgs a(registry, "getPerformance", args);
                  const int row = a.integer("row");
                  const int col = a.integer("col");
                  co_return proto::toJson(co_await getPerformance(row, col));
                }});
  registry.add({"setPerformance",
                "({row, col, mode, normalPress, rtFirstTouch, rtPress, rtRelease, pressDeadStroke, "
                "releaseDeadStroke, normalRelease?, axis?, calibrate?, axisV2Id?, axisRangeMax?, axisCoefficient?})",
                "the stored record, as getPerformance",
                [this, &registry](const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                  const RecordArgs a(registry, "setPerformance", args);
                  const int row = a.integer("row");
                  const int col = a.integer("col");
                  const proto::PerformanceData data = performanceFrom(a);
                  co_return proto::toJson(co_await setPerformance(row, col, data));
                }});

  // The four row-data reads share their shape.
  using RowRead = Awaitable<proto::AxisRowData> (PerformanceController::*)(int);
  struct RowOperation {
    const char* name;
    RowRead read;
    proto::AxisDataKind kind;
    const char* result;
  };
  const RowOperation rowOperations[] = {
      {"getADCSample", &PerformanceController::getADC, proto::AxisDataKind::ADC, "{adc, row, data: number[30]}"},
      {"getRoute", &PerformanceController::getRoute, proto::AxisDataKind::Route, "{route, row, data: number[30]}"},
      {"getCalibrationStatus", &PerformanceController::getCalibrationStatus, proto::AxisDataKind::Calibrate,
       "{calibrate, row, data: number[30]}"},
      {"getKeyStatus", &PerformanceController::getKeyStatus, proto::AxisDataKind::KeyStatus,
       "{keyStatus, row, data: number[30]}"},
  };
  for (const RowOperation& op : rowOperations) {
    registry.add({op.name, "({row})", op.result,
                  [this, &registry, name = op.name, read = op.read, kind = proto::byteOf(op.kind)](
                      const nlohmann::json& args, ProgressFn) -> Awaitable<nlohmann::json> {
                    const RecordArgs a(registry, name, args);
                    const int row = a.integer("row");
                    const proto::AxisRowData data = co_await (this->*read)(row);
                    co_return proto::toJson(data, kind);
                  }});
  }
}

}  // namespace quorvex::sdk
