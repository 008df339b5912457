/*
 * Registers the performance controller's calls as named operations that take one record and answer
 * in JSON. Reading and writing settings have a coroutine each; the row reads share a single one,
 * driven by a table that pairs an operation name with a controller method and a kind. Arguments
 * are read in the handler, before the coroutine is created. The handlers hold the controller by
 * reference, so it must outlive the registered operations.
 */
#include "device/sdk/operations/performance_operations.h"

#include "device/protocol/enums.h"
#include "device/sdk/operations/args.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

// Free coroutines: a suspended call owns everything it uses.
Awaitable<json> getPerformance(PerformanceController& c, int row, int col) {
  co_return proto::toJson(co_await c.getPerformance(row, col));
}

Awaitable<json> setPerformance(PerformanceController& c, int row, int col, proto::PerformanceData data) {
  co_return proto::toJson(co_await c.setPerformance(row, col, data));
}

using RowRead = Awaitable<proto::AxisRowData> (PerformanceController::*)(int);

Awaitable<json> readRow(PerformanceController& c, RowRead read, int row, int kind) {
  // The parentheses around c.*read are required, because a call binds tighter than the member
  // pointer operator.
  const proto::AxisRowData data = co_await (c.*read)(row);
  co_return proto::toJson(data, kind);
}

}  // namespace

// The names match those toJson writes for PerformanceData, so a record from getPerformance can be
// edited and written back once row and col are added. An absent optional field becomes 0 here; the
// key's present value is not looked up.
proto::PerformanceData performanceFrom(const Arg& a) {
  proto::PerformanceData d;
  d.mode = a.integer("mode");
  d.normalPress = a.number("normalPress");
  d.normalRelease = a.numberOr("normalRelease", 0);  // never edited; sent as 0 when absent
  d.rtFirstTouch = a.number("rtFirstTouch");
  d.rtPress = a.number("rtPress");
  d.rtRelease = a.number("rtRelease");
  d.pressDeadStroke = a.number("pressDeadStroke");
  d.releaseDeadStroke = a.number("releaseDeadStroke");
  // Records of keys without a known switch or from older files lack these.
  d.axis = a.integerOr("axis", 0);
  d.calibrate = a.integerOr("calibrate", 0);
  d.axisV2Id = a.integerOr("axisV2Id", 0);
  d.axisRangeMax = a.integerOr("axisRangeMax", 0);
  d.axisCoefficient = a.integerOr("axisCoefficient", 0);
  return d;
}

void registerPerformanceOperations(OperationRegistry& registry, PerformanceController& c) {
  addOperation(registry, "getPerformance", "({row, col})",
               "{mode, normalPress, normalRelease, rtFirstTouch, rtPress, rtRelease, pressDeadStroke, "
               "releaseDeadStroke, axis, calibrate, axisV2Id, axisRangeMax, axisCoefficient}",
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 return getPerformance(c, static_cast<int>(a.integer("row")), static_cast<int>(a.integer("col")));
               });
  addOperation(registry, "setPerformance",
               "({row, col, mode, normalPress, rtFirstTouch, rtPress, rtRelease, pressDeadStroke, "
               "releaseDeadStroke, normalRelease?, axis?, calibrate?, axisV2Id?, axisRangeMax?, axisCoefficient?})",
               "the stored record, as getPerformance", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // Position and settings share one flat record; performanceFrom does not look at
                 // row and col.
                 return setPerformance(c, static_cast<int>(a.integer("row")), static_cast<int>(a.integer("col")),
                                       performanceFrom(a));
               });

  // The four row-data reads share their shape.
  struct RowOperation {
    const char* name;
    RowRead read;
    // Chooses the name of the result's first field, so it has to agree with the method in read and
    // with the text in result.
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
    // The handler copies read and kind because the table is local and gone once registration
    // returns; a captured reference to op would dangle. The name and result texts are string
    // literals and live on.
    addOperation(registry, op.name, "({row})", op.result,
                 [&c, read = op.read, kind = proto::byteOf(op.kind)](Args args, ProgressFn) {
                   return readRow(c, read, static_cast<int>(args.record().integer("row")), kind);
                 });
  }
}

}  // namespace quorvex::sdk
