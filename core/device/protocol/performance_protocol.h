#pragma once
// Performance group (4): the per-key travel record and the live row data. No crwType byte.
// Replies echo group and sub-command.
//
//   getPerformance  4 1 row col          ^ 4 1 row col record
//   setPerformance  4 2 row col record   ^ 4 2 row col record (as stored)
//   getADC          4 3 0 row            ^ 4 3 0 row value(30 x u16)   raw sensor samples
//   getRoute        4 3 1 row            ^ 4 3 1 row value(30 x u16)   travel, micrometres
//   getCalibrate    4 3 2 row            ^ 4 3 2 row value(30 x u16)   0 / 1 / 2
//   getKeyStatus    4 3 3 row            ^ 4 3 3 row value(30 x u16)   key state
//
// record, bytes 4-26: mode(1) normalPress normalRelease rtFirstTouch rtPress rtRelease
// pressDeadStroke releaseDeadStroke (7 x u16, thousandths of a millimetre) axis(1) calibrate(1)
// axisV2Id axisRangeMax axisCoefficient (3 x u16).
//
// Travels are millimetres here and thousandths on the wire, converted with exactDecimal (three
// decimals, ties away from zero); a fraction that a fourth decimal leaves is dropped when the
// count is split into bytes, and a count beyond 16 bits keeps its low 16 bits. Nothing is
// range-checked; decoders check no echo and do not decode the record's row and column.
#include <cstdint>
#include <vector>


#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

// The thirteen fields of a key's performance record that travel on the wire.
struct PerformanceData {
  int mode = 0;  // 0 single actuation point, 1 rapid trigger
  double normalPress = 0;
  double normalRelease = 0;
  double rtFirstTouch = 0;
  double rtPress = 0;
  double rtRelease = 0;
  double pressDeadStroke = 0;
  double releaseDeadStroke = 0;
  int axis = 0;       // switch index in the keyboard's library (version 1)
  int calibrate = 0;  // as read: 0 uncalibrated, 1 calibrated, 2 newly calibrated
  int axisV2Id = 0;
  int axisRangeMax = 0;  // micrometres
  int axisCoefficient = 0;
  bool operator==(const PerformanceData&) const = default;
};

// One row of live data; `kind` is the AxisDataKind byte the reply echoes.
struct AxisRowData {
  int kind = 0;
  int row = 0;
  std::vector<std::uint16_t> data;  // 30, index = column; columns 21-29 carry no key
};

namespace performanceProtocol {

// Millimetres to the wire count and back (exactDecimal, three decimals).
std::uint16_t travelToWire(double millimetres);
double travelFromWire(std::uint16_t thousandths);

hid::OutReport getPerformance(int row, int col);
hid::OutReport setPerformance(int row, int col, const PerformanceData& data);
PerformanceData getPerformanceData(ByteView reply);

hid::OutReport axisData(int kind, int row);
hid::OutReport getADC(int row);
hid::OutReport getRoute(int row);
hid::OutReport getCalibrate(int row);
hid::OutReport getKeyStatus(int row);
AxisRowData axisRowData(ByteView reply);
inline AxisRowData getADCData(ByteView reply) { return axisRowData(reply); }
inline AxisRowData getRouteData(ByteView reply) { return axisRowData(reply); }
inline AxisRowData getCalibrateData(ByteView reply) { return axisRowData(reply); }
inline AxisRowData getKeyStatusData(ByteView reply) { return axisRowData(reply); }

}  // namespace performanceProtocol

}  // namespace quorvex::proto
