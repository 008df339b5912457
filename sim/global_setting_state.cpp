// Global group traits of the virtual models, derived from the fields of their table rows.
#include "sim/global_setting_state.h"

#include "device/protocol/enums.h"

namespace quorvex::sim {
namespace {

using proto::ReportRate;

constexpr ProtocolVersion kFinePrecisionFrom{1, 2, 0, 0};  // and the online switch library
constexpr ProtocolVersion kMidPrecisionFrom{1, 1, 0, 0};
constexpr int kFullSizeKeys = 100;

std::uint8_t rate(ReportRate r) { return proto::byteOf(r); }

bool wireless(const KeyboardModel& m) {
  return (m.features.connectionMode & (feature::kMode2_4G | feature::kBle)) != 0;
}

// Decoration areas: a ring round the knob, side strips beside a screen, a grille over the
// speaker, a strip along the top of a full-size case.
std::vector<LightingAreaSpec> decorations(const KeyboardModel& m) {
  std::vector<LightingAreaSpec> out;
  auto add = [&out](std::uint8_t rows, std::uint8_t cols) {
    const auto index = static_cast<std::uint8_t>(out.size() + 1);
    out.push_back({index, static_cast<std::uint8_t>(rows * cols), rows, cols});
  };
  if (m.features.basicFunctions & feature::kKnob) add(1, 12);
  if (m.features.extendedFunctions & feature::kSmallScreen) {
    add(1, 9);
    add(1, 9);
  }
  if (m.features.extendedFunctions & feature::kVoicePlayback) add(2, 16);
  if (keyCount(m.geometry) > kFullSizeKeys) add(1, 22);
  return out;
}

}  // namespace

GlobalModelTraits globalTraitsOf(const KeyboardModel& m) {
  GlobalModelTraits t;
  const bool newer = m.protocol >= kFinePrecisionFrom;
  t.decorations = decorations(m);
  // Full-size cases carry a strip above and one below the keys.
  t.doubleLighting = keyCount(m.geometry) > kFullSizeKeys;
  // Split space bars: five segments on the knob board, three on the screen board.
  if (m.features.basicFunctions & feature::kKnob) {
    t.specialLighting = 2;
  } else if (m.features.extendedFunctions & feature::kSmallScreen) {
    t.specialLighting = 1;
  }
  t.rtPrecision = newer ? 1 : m.protocol >= kMidPrecisionFrom ? 5 : 10;
  if (wireless(m)) {
    t.reportRates = {rate(ReportRate::R1KHz), rate(ReportRate::R500Hz), rate(ReportRate::R250Hz),
                     rate(ReportRate::R125Hz)};
  } else {
    for (const auto& member : proto::ReportRateTable.members) t.reportRates.push_back(static_cast<std::uint8_t>(member.value));
  }
  t.reportRate = rate(ReportRate::R1KHz);
  if (newer) {
    t.macroCount = 32;
    t.macroNumber = 1920;
  } else {
    t.switchIds = {0x0101, 0x0102, 0x0203};
  }
  t.defaultSwitch = 1;
  t.shellColour = wireless(m) ? ShellRgb{0xF2, 0xF0, 0xEB} : ShellRgb{0x1E, 0x1E, 0x22};
  return t;
}

std::vector<LightingAreaSpec> lightingAreasOf(const KeyboardModel& model) {
  std::vector<LightingAreaSpec> areas{
      {0, static_cast<std::uint8_t>(keyCount(model.geometry)), kMatrixRows, kMatrixCols}};
  for (const auto& d : globalTraitsOf(model).decorations) areas.push_back(d);
  return areas;
}

GlobalSettingState factoryGlobalState(const GlobalModelTraits& traits) {
  GlobalSettingState s;
  s.reportRate = traits.reportRate;
  s.defaultSwitch = traits.defaultSwitch;
  s.shellColour = traits.shellColour;
  return s;
}

}  // namespace quorvex::sim
