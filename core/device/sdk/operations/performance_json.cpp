/*
 * Builds the JSON records for performance settings and for a row of axis data. The settings have
 * fixed field names, while the row's first field is named by the kind the caller passes in.
 */
#include "device/sdk/operations/performance_json.h"

#include "device/protocol/enums.h"

namespace quorvex::proto {

namespace {

const char* kindField(int kind) {
  switch (static_cast<AxisDataKind>(kind)) {
    case AxisDataKind::ADC: return "adc";
    case AxisDataKind::Route: return "route";
    case AxisDataKind::Calibrate: return "calibrate";
    case AxisDataKind::KeyStatus: return "keyStatus";
  }
  // Reached when the number matches none of the four kinds; the record then still carries its kind
  // value, under a neutral name.
  return "kind";
}

}  // namespace

nlohmann::json toJson(const PerformanceData& d) {
  return {{"mode", d.mode},
          {"normalPress", d.normalPress},
          {"normalRelease", d.normalRelease},
          {"rtFirstTouch", d.rtFirstTouch},
          {"rtPress", d.rtPress},
          {"rtRelease", d.rtRelease},
          {"pressDeadStroke", d.pressDeadStroke},
          {"releaseDeadStroke", d.releaseDeadStroke},
          {"axis", d.axis},
          {"calibrate", d.calibrate},
          {"axisV2Id", d.axisV2Id},
          {"axisRangeMax", d.axisRangeMax},
          {"axisCoefficient", d.axisCoefficient}};
}

nlohmann::json toJson(const AxisRowData& d, int kind) {
  return {{kindField(kind), d.kind}, {"row", d.row}, {"data", d.data}};
}

}  // namespace quorvex::proto
