#pragma once
// What the Global group (2) and group 10 of a virtual keyboard report about the model and what they
// store. The model-specific part (GlobalModelTraits) follows from the model's fields: features,
// protocol version, key count; everything the host can change lives in GlobalSettingState, which
// ResetFactory "All" puts back to its defaults.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/frame/report.h"
#include "sim/keyboard_model.h"

namespace quorvex::sim {

// One lighting area as the area query reports it. Area 0 is the key matrix.
struct LightingAreaSpec {
  std::uint8_t index = 0;
  std::uint8_t count = 0;  // LEDs
  std::uint8_t rows = 0;
  std::uint8_t cols = 0;
};

struct ShellRgb {
  std::uint8_t R = 0, G = 0, B = 0;
  bool operator==(const ShellRgb&) const = default;
};

// Fixed per model.
struct GlobalModelTraits {
  std::vector<LightingAreaSpec> decorations;  // areas 1... after the key matrix
  bool doubleLighting = false;
  std::uint8_t specialLighting = 0;  // 0, 1, 2: 1, 3 or 5 segments under the space bar
  std::uint8_t rtPrecision = 1;      // thousandths of a millimetre
  std::vector<std::uint8_t> reportRates;  // ReportRate values, fastest first
  std::uint8_t reportRate = 3;            // factory rate
  std::uint8_t macroCount = 16;
  std::uint16_t macroNumber = 960;
  std::vector<std::uint16_t> switchIds;  // empty: the switch library is online (v2)
  std::uint8_t defaultSwitch = 0;        // factory default switch id (low byte)
  ShellRgb shellColour;
};

GlobalModelTraits globalTraitsOf(const KeyboardModel& model);
// Every lighting area of the model, the key matrix (6 x 21, one LED per key) first. Shared with
// the lighting firmware so both groups agree on the areas.
std::vector<LightingAreaSpec> lightingAreasOf(const KeyboardModel& model);

inline constexpr int kProfileCount = 4;

// What the host can change. The current profile and OS mode live in CommonFirmwareState.
struct GlobalSettingState {
  std::array<proto::Bytes, kProfileCount> profileNames;  // raw UTF-8 as written, at most 32 bytes
  std::array<bool, kProfileCount> shakeOptimization{true, true, true, true};  // per profile
  std::uint8_t reportRate = 3;
  bool calibrating = false;
  std::uint8_t defaultSwitch = 0;
  std::uint16_t lightingSleepMinutes = 0;
  ShellRgb shellColour;
};

GlobalSettingState factoryGlobalState(const GlobalModelTraits& traits);

}  // namespace quorvex::sim
