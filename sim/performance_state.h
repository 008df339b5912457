#pragma once
// Firmware of the Performance command group (4) of a virtual keyboard: a performance record per
// profile and analogue key, and live sensor data that follows from the key's position alone, so
// that tests can predict every value.
//
//   4 1 row col              ^ 4 1 row col record
//   4 2 row col record       ^ 4 2 row col record, as stored
//   4 3 kind row             ^ 4 3 kind row value(30 x u16; columns 21-29 zero)
//
// record, bytes 4-26: mode, seven u16 travels in thousandths of a millimetre (normalPress,
// normalRelease, rtFirstTouch, rtPress, rtRelease, pressDeadStroke, releaseDeadStroke), axis,
// calibrate, axisV2Id, axisRangeMax, axisCoefficient (u16 each).
//
// Records are kept for the current profile (CommonFirmwareState). Only analogue keys (size codes
// 1-11) have one: knob, screen and empty positions answer an all-zero record and ignore writes,
// as does a position outside the matrix. `calibrate` is the sensor's state, not a setting: a
// write's calibrate byte is ignored and the reply shows the state. Live data of a key at (r, c):
//   Route      liveTravel(r, c) = (r * 21 + c) * 137 mod 3500 micrometres
//   ADC        2000 + liveTravel * 3 / 10
//   Calibrate  the key's calibration state (1, calibrated, at start)
//   KeyStatus  1 when liveTravel reaches the key's actuation point in the current profile
//              (rtFirstTouch in rapid-trigger mode, normalPress otherwise), else 0
// and 0 for every other position. A request of another kind or sub-command gets no reply.
#include <array>
#include <cstdint>
#include <vector>

#include "device/frame/report.h"
#include "sim/firmware.h"
#include "sim/keyboard_model.h"

namespace quorvex::sim {

// A record as the firmware stores it: travels in thousandths of a millimetre.
struct StoredPerformance {
  std::uint8_t mode = 0;
  std::uint16_t normalPress = 1200;
  std::uint16_t normalRelease = 0;
  std::uint16_t rtFirstTouch = 500;
  std::uint16_t rtPress = 300;
  std::uint16_t rtRelease = 300;
  std::uint16_t pressDeadStroke = 100;
  std::uint16_t releaseDeadStroke = 100;
  std::uint8_t axis = 0;
  std::uint16_t axisV2Id = 0;
  std::uint16_t axisRangeMax = 0;
  std::uint16_t axisCoefficient = 0;
  bool operator==(const StoredPerformance&) const = default;
};

struct PerformanceState {
  static constexpr int kProfiles = 4;
  static constexpr std::uint8_t kCalibrated = 1;

  // Every analogue key of every profile starts with the default record, calibrated.
  explicit PerformanceState(const KeyboardModel& model);

  using RecordLayer = std::array<std::array<StoredPerformance, kMatrixCols>, kMatrixRows>;
  std::array<RecordLayer, kProfiles> records{};
  std::array<std::array<std::uint8_t, kMatrixCols>, kMatrixRows> calibrate{};  // per key, all profiles
};

// Whether the position holds an analogue key (size code 1-11).
bool isAnalogueKey(const KeyboardModel& model, std::size_t row, std::size_t col);
// The travel the virtual keyboard reports for an analogue key, in micrometres.
std::uint16_t liveTravel(std::size_t row, std::size_t col);

// The replies of the keyboard to one Performance request.
std::vector<proto::Report> answerPerformanceGroup(const KeyboardModel& model, PerformanceState& state,
                                                  const CommonFirmwareState& common, const proto::Report& request);

}  // namespace quorvex::sim
