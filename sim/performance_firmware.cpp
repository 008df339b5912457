/*
 * Answers requests for per-key records and live sensor rows from one shared state, which a factory
 * reset replaces in place. The installed handler passes each request to a short-lived object that
 * picks the current profile, then either echoes the request's header with a record or fills one
 * row with values computed from key positions. A write goes into the state first and its reply is
 * read back from there, so both record commands share one reply path. Every table access is
 * preceded by a check that the position is an analogue key inside the matrix.
 */
#include <memory>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/performance_state.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

using proto::AxisDataKind;
using proto::PerformanceCommand;

// Request and reply offsets.
constexpr std::size_t kRowAt = 2;  // record requests: row, col
constexpr std::size_t kColAt = 3;
constexpr std::size_t kModeAt = 4;
constexpr std::size_t kTravelsAt = 5;
constexpr std::size_t kAxisAt = 19;
constexpr std::size_t kCalibrateAt = 20;
constexpr std::size_t kAxisV2IdAt = 21;
constexpr std::size_t kAxisRangeMaxAt = 23;
constexpr std::size_t kAxisCoefficientAt = 25;
constexpr std::size_t kKindAt = 2;  // row data: kind, row, values
constexpr std::size_t kDataRowAt = 3;
constexpr std::size_t kValuesAt = 4;

// Highest size code that still counts as an analogue key; isAnalogueKey compares the low four bits
// of a geometry byte with it.
constexpr int kLastKeySize = 11;  // size codes 12-15 are knobs and screens
constexpr std::uint16_t kTravelStep = 137;
constexpr std::uint16_t kTravelRange = 3500;
constexpr std::uint16_t kAdcRest = 2000;

// The seven travels in wire order.
constexpr std::uint16_t StoredPerformance::*kTravels[] = {
    &StoredPerformance::normalPress,     &StoredPerformance::normalRelease, &StoredPerformance::rtFirstTouch,
    &StoredPerformance::rtPress,         &StoredPerformance::rtRelease,     &StoredPerformance::pressDeadStroke,
    &StoredPerformance::releaseDeadStroke};

// Copies the first `count` bytes and leaves the rest zero, which is why a position without a key
// answers with an all-zero record or value.
proto::Report echo(const proto::Report& request, std::size_t count) {
  proto::Report r{};
  std::copy_n(request.begin(), count, r.begin());
  return r;
}

void putRecord(proto::Report& r, const StoredPerformance& p, std::uint8_t calibrate) {
  r[kModeAt] = p.mode;
  // Each travel takes two bytes, so the seventh (i = 6) sits at 5 + 12 = 17 and ends just before
  // the axis byte at 19. readRecord walks the same table, which keeps both directions in the same
  // order.
  for (std::size_t i = 0; i < std::size(kTravels); ++i) proto::putU16le(r, kTravelsAt + 2 * i, p.*kTravels[i]);
  r[kAxisAt] = p.axis;
  r[kCalibrateAt] = calibrate;
  proto::putU16le(r, kAxisV2IdAt, p.axisV2Id);
  proto::putU16le(r, kAxisRangeMaxAt, p.axisRangeMax);
  proto::putU16le(r, kAxisCoefficientAt, p.axisCoefficient);
}

// Leaves the calibrate byte at offset 20 unread, so a write can't change the sensor's state.
StoredPerformance readRecord(const proto::Report& q) {
  StoredPerformance p;
  p.mode = q[kModeAt];
  for (std::size_t i = 0; i < std::size(kTravels); ++i) p.*kTravels[i] = proto::u16leAt(q, kTravelsAt + 2 * i);
  p.axis = q[kAxisAt];
  p.axisV2Id = proto::u16leAt(q, kAxisV2IdAt);
  p.axisRangeMax = proto::u16leAt(q, kAxisRangeMaxAt);
  p.axisCoefficient = proto::u16leAt(q, kAxisCoefficientAt);
  return p;
}

// Mode 1 alone selects the rapid-trigger point; every other mode value falls back to normalPress.
// With default travels, a key at 548 counts as pressed in mode 1 (500) but not in mode 0 (1200).
std::uint16_t actuationPoint(const StoredPerformance& p) { return p.mode == 1 ? p.rtFirstTouch : p.normalPress; }

class PerformanceFirmware {
 public:
  // The profile is fixed here for the object's lifetime, and one outside 0-3 falls back to 0 so
  // that it can index the records. The model and state are held by reference and must outlive the
  // object.
  PerformanceFirmware(const KeyboardModel& model, PerformanceState& state, const CommonFirmwareState& common)
      : model_(model),
        state_(state),
        profile_(common.profile >= 0 && common.profile < PerformanceState::kProfiles ? common.profile : 0) {}

  std::vector<proto::Report> answer(const proto::Report& q) {
    switch (static_cast<PerformanceCommand>(q[proto::kCommandByte])) {
      case PerformanceCommand::GetPerformance: return {recordReply(q)};
      case PerformanceCommand::SetPerformance:
        if (isKey(q[kRowAt], q[kColAt])) records()[q[kRowAt]][q[kColAt]] = readRecord(q);
        return {recordReply(q)};
      case PerformanceCommand::AxisData: return rowData(q);
    }
    return {};
  }

 private:
  // Row and column come straight from request bytes, so the bounds must be tested before
  // isAnalogueKey, which indexes the geometry unchecked.
  bool isKey(std::size_t row, std::size_t col) const {
    return row < kMatrixRows && col < kMatrixCols && isAnalogueKey(model_, row, col);
  }

  PerformanceState::RecordLayer& records() { return state_.records[profile_]; }

  proto::Report recordReply(const proto::Report& q) {
    proto::Report r = echo(q, kModeAt);
    const std::size_t row = q[kRowAt];
    const std::size_t col = q[kColAt];
    if (isKey(row, col)) putRecord(r, records()[row][col], state_.calibrate[row][col]);
    return r;
  }

  // Row data carries its row at byte 3, not byte 2 as record requests do. A row outside the matrix
  // still gets a reply, with the header echoed and all values zero.
  std::vector<proto::Report> rowData(const proto::Report& q) {
    const int kind = q[kKindAt];
    if (kind > proto::byteOf(AxisDataKind::KeyStatus)) return {};
    proto::Report r = echo(q, kValuesAt);
    const std::size_t row = q[kDataRowAt];
    for (std::size_t col = 0; col < kMatrixCols; ++col) {
      if (isKey(row, col)) proto::putU16le(r, kValuesAt + 2 * col, value(static_cast<AxisDataKind>(kind), row, col));
    }
    return {r};
  }

  std::uint16_t value(AxisDataKind kind, std::size_t row, std::size_t col) {
    const std::uint16_t travel = liveTravel(row, col);
    switch (kind) {
      // Integer division drops the fraction: a travel of 1233 gives 2000 + 369 = 2369. The largest
      // travel, 3499, gives 3049, well inside 16 bits.
      case AxisDataKind::ADC: return static_cast<std::uint16_t>(kAdcRest + travel * 3 / 10);
      case AxisDataKind::Route: return travel;
      case AxisDataKind::Calibrate: return state_.calibrate[row][col];
      case AxisDataKind::KeyStatus: return travel >= actuationPoint(records()[row][col]) ? 1 : 0;
    }
    return 0;
  }

  const KeyboardModel& model_;
  PerformanceState& state_;
  int profile_;
};

}  // namespace

bool isAnalogueKey(const KeyboardModel& model, std::size_t row, std::size_t col) {
  // The low four bits hold the size code and the upper four are ignored: 0x1C gives 12, which is
  // not an analogue key. The caller must pass a position inside the matrix.
  const int size = model.geometry[row][col] & 0x0F;
  return size != 0 && size <= kLastKeySize;
}

std::uint16_t liveTravel(std::size_t row, std::size_t col) {
  // The modulo is taken at full width before narrowing. With 21 columns, key (1, 5) has index 26,
  // so 26 * 137 = 3562 wraps to 62.
  return static_cast<std::uint16_t>((row * kMatrixCols + col) * kTravelStep % kTravelRange);
}

// The records already hold their defaults from the member initialisers; only calibration depends
// on the model.
PerformanceState::PerformanceState(const KeyboardModel& model) {
  for (std::size_t row = 0; row < kMatrixRows; ++row) {
    for (std::size_t col = 0; col < kMatrixCols; ++col) {
      calibrate[row][col] = isAnalogueKey(model, row, col) ? kCalibrated : 0;
    }
  }
}

// Builds the answering object anew for every request, so a profile switch takes effect with the
// next one.
std::vector<proto::Report> answerPerformanceGroup(const KeyboardModel& model, PerformanceState& state,
                                                  const CommonFirmwareState& common, const proto::Report& request) {
  return PerformanceFirmware(model, state, common).answer(request);
}

void installPerformanceFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common) {
  auto state = std::make_shared<PerformanceState>(keyboard.model());
  common->onFactoryReset([state, &model = keyboard.model()](std::uint8_t scope) {
    // Assigns through the shared pointer, so the group handler sees the fresh state too. All four
    // profiles and the calibration go back to their start values.
    if (resetCovers(scope, proto::byteOf(proto::RestoreScope::Performance))) *state = PerformanceState(model);
  });
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Performance),
                           [state, common](VirtualKeyboard& kb, const proto::Report& request) {
                             return answerPerformanceGroup(kb.model(), *state, *common, request);
                           });
}

}  // namespace quorvex::sim
