/*
 * Converts per-key travel records and live row values between structs and reports. setPerformance
 * and getPerformanceData both walk the list from travelFields, which keeps the seven travels in
 * one order for writing and reading. The conversion between millimetres and wire counts is left to
 * travelToWire and travelFromWire. The four row requests differ just in the kind they pass to
 * axisData, and axisRowData decodes the reply to any of them.
 */
#include "device/protocol/performance_protocol.h"

#include <array>
#include <cmath>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"

namespace quorvex::proto {

namespace {
constexpr std::uint8_t kGroup = byteOf(CommandGroup::Performance);

// Record offsets, the same in the set request and in both replies.
constexpr std::size_t kRowAt = 2;
constexpr std::size_t kModeAt = 4;
constexpr std::size_t kTravelsAt = 5;  // seven u16 travels
// Follows from the travels: 5 + 7 * 2 = 19. A change in their number moves this offset and the
// ones after it.
constexpr std::size_t kAxisAt = 19;
constexpr std::size_t kCalibrateAt = 20;
constexpr std::size_t kAxisV2IdAt = 21;
constexpr std::size_t kAxisRangeMaxAt = 23;
constexpr std::size_t kAxisCoefficientAt = 25;
// Row data: kind, row, then 30 values.
constexpr std::size_t kKindAt = 2;
constexpr std::size_t kValuesAt = 4;
// 4 + 30 * 2 = 64, so a row fills the report to its end.
constexpr std::size_t kValuesOnWire = 30;

constexpr double kThousandths = 1000;

// The seven travel fields in wire order.
std::array<double PerformanceData::*, 7> travelFields() {
  // The first entry lands in bytes 5-6, the last in 17-18. Since encoder and decoder share this
  // list, a swapped pair would still survive a round trip here while the keyboard applied the
  // travels to the wrong settings.
  return {&PerformanceData::normalPress,     &PerformanceData::normalRelease, &PerformanceData::rtFirstTouch,
          &PerformanceData::rtPress,         &PerformanceData::rtRelease,     &PerformanceData::pressDeadStroke,
          &PerformanceData::releaseDeadStroke};
}

std::uint16_t u16At(ByteView r, std::size_t i) { return readU16le(at(r, i), at(r, i + 1)); }

void putU16(std::vector<int>& values, std::uint32_t v) {
  const auto pair = u16le(v);
  values.insert(values.end(), pair.begin(), pair.end());
}

}  // namespace

namespace performanceProtocol {

std::uint16_t travelToWire(double millimetres) {
  // A plain binary product can land just below a whole count, and the truncation below would then
  // lose a thousandth. 1.5 mm gives 1500.
  const double count = exactDecimal("multiply", millimetres, kThousandths, 3);
  // The byte split works on the integer part (a fourth decimal's fraction is dropped) and keeps
  // the low 16 bits, two's complement for a negative count.
  double low = std::fmod(std::trunc(count), 65536.0);
  // fmod keeps the sign of its first argument, and converting a negative double to an unsigned
  // type is undefined. -0.1 mm gives -100, which becomes 65436.
  if (low < 0) low += 65536.0;
  return static_cast<std::uint16_t>(low);
}

double travelFromWire(std::uint16_t thousandths) { return exactDecimal("divide", thousandths, kThousandths, 3); }

hid::OutReport getPerformance(int row, int col) {
  return hid::echoing(buildReport({kGroup, byteOf(PerformanceCommand::GetPerformance), row, col}), {2, 3});
}

hid::OutReport setPerformance(int row, int col, const PerformanceData& d) {
  // The order of the appends is the wire layout. It has to stay in step with the offsets that
  // getPerformanceData reads, as no offset is used on this side.
  std::vector<int> values = {kGroup, byteOf(PerformanceCommand::SetPerformance), row, col, d.mode};
  for (auto field : travelFields()) putU16(values, travelToWire(d.*field));
  values.push_back(d.axis);
  values.push_back(d.calibrate);
  putU16(values, static_cast<std::uint32_t>(d.axisV2Id));
  putU16(values, static_cast<std::uint32_t>(d.axisRangeMax));
  putU16(values, static_cast<std::uint32_t>(d.axisCoefficient));
  return hid::echoing(buildReport(std::span<const int>(values)), {2, 3});
}

PerformanceData getPerformanceData(ByteView r) {
  PerformanceData d;
  d.mode = at(r, kModeAt);
  // Advances two bytes per travel and ends at 19, where the axis byte follows.
  std::size_t offset = kTravelsAt;
  for (auto field : travelFields()) {
    d.*field = travelFromWire(u16At(r, offset));
    offset += 2;
  }
  d.axis = at(r, kAxisAt);
  d.calibrate = at(r, kCalibrateAt);
  d.axisV2Id = u16At(r, kAxisV2IdAt);
  d.axisRangeMax = u16At(r, kAxisRangeMaxAt);
  d.axisCoefficient = u16At(r, kAxisCoefficientAt);
  return d;
}

hid::OutReport axisData(int kind, int row) {
  // Kind and row are both matched, so an ADC reply is not mistaken for the travel values of the
  // same row.
  return hid::echoing(buildReport({kGroup, byteOf(PerformanceCommand::AxisData), kind, row}), {2, 3});
}
hid::OutReport getADC(int row) { return axisData(byteOf(AxisDataKind::ADC), row); }
hid::OutReport getRoute(int row) { return axisData(byteOf(AxisDataKind::Route), row); }
hid::OutReport getCalibrate(int row) { return axisData(byteOf(AxisDataKind::Calibrate), row); }
hid::OutReport getKeyStatus(int row) { return axisData(byteOf(AxisDataKind::KeyStatus), row); }

AxisRowData axisRowData(ByteView r) {
  // The kind takes byte 2 here, which moves the row to byte 3, one further than in the key record.
  AxisRowData d{at(r, kKindAt), at(r, kRowAt + 1), {}};
  d.data.reserve(kValuesOnWire);
  // Column i starts at byte 4 + 2 * i, so column 29 is read from bytes 62-63.
  for (std::size_t i = 0; i < kValuesOnWire; ++i) d.data.push_back(u16At(r, kValuesAt + 2 * i));
  return d;
}

}  // namespace performanceProtocol

}  // namespace quorvex::proto
