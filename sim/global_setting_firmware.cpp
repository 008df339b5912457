// Firmware of the Global group (2) and of group 10 (shell colour).
//
// Replies repeat group, sub-command and selector (byte 2) and put the value in effect after the
// request from byte 3 on; a write the keyboard cannot carry out (an unknown slot, rate or OS mode)
// leaves the setting as it was and the reply says so. Unknown sub-commands and selectors get no
// reply; so do the sub-commands that the model's protocol version predates.
//
//   2 1 scope               ^ 2 1 scope scope          ResetFactory; "All" (0) restores the group's
//                                                       defaults, profile 1 and Windows mode; every
//                                                       group restores what the scope covers
//   2 2 scope               ^ 2 2 scope scope          SaveParam (settings are stored at once)
//   2 3 0 | 1 | 2 slot      ^ 2 3 0 4 | 2 3 1 slot | 2 3 2 slot, then the notice 2 3 1 slot
//                                                       when the profile changed
//   2 3 3 i | 2 3 4 i name  ^ 2 3 3 i name(32) | the request echoed (name stored per slot)
//   2 4 0 | 1 | 2 os        ^ 2 4 0 2 0 1 | 2 4 sel os
//   2 5 0 | 1 | 2 rate      ^ 2 5 0 n rates... | 2 5 sel rate                 (protocol 1.0.7.0)
//   2 6 switch              ^ 2 6 switch switch        0 starts, 1 ends calibration
//   2 7 0                   ^ 2 7 0 n id(16 LE)...
//   2 8 0                   ^ 2 8 0 n (index count rows cols)...
//   2 9 0 id | 2 9 1        ^ 2 9 sel id
//   2 10 0 | 2 11 0 | 2 12 0 ^ 2 10 0 double | 2 11 0 special | 2 12 0 precision
//   2 13 1 | 2 13 0 min(16) ^ 2 13 sel min(16 LE)                            (protocol 1.0.4.0)
//   2 14 0                  ^ 2 14 0 count number(16 LE)                     (protocol 1.1.4.0)
//   2 15 1 | 2 15 2 on      ^ 2 15 sel on, per profile                      (protocol 1.2.1.0)
//   10 1 1 | 10 1 2 R G B 0 ^ 10 1 sel R G B
#include <algorithm>
#include <initializer_list>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/global_setting_state.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

using proto::GlobalCommand;
using proto::Report;
using Replies = std::vector<Report>;

constexpr std::size_t kSelectorAt = 2;
constexpr std::size_t kArgAt = 3;
constexpr std::size_t kNameAt = 4;
constexpr std::size_t kNameBytes = 32;
constexpr std::uint8_t kShakeOptimization = 15;
constexpr std::uint8_t kList = proto::byteOf(proto::crwType::ReadList);
constexpr std::uint8_t kRead = proto::byteOf(proto::crwType::Read);
constexpr std::uint8_t kWrite = proto::byteOf(proto::crwType::Write);
// The default-switch and sleep-time commands read with 1 and write with 0.
constexpr std::uint8_t kOtherRead = 1;
constexpr std::uint8_t kOtherWrite = 0;
constexpr std::uint8_t kNameRead = 3;
constexpr std::uint8_t kNameWrite = 4;

// Sub-commands that firmware older than a protocol version does not know.
struct CommandGate {
  std::uint8_t command;
  ProtocolVersion since;
};
constexpr CommandGate kGates[] = {
    {proto::byteOf(GlobalCommand::ReportRateSetting), {1, 0, 7, 0}},
    {proto::byteOf(GlobalCommand::SleepTimeQuery), {1, 0, 4, 0}},
    {proto::byteOf(GlobalCommand::MacroSpaceInfoQuery), {1, 1, 4, 0}},
    {kShakeOptimization, {1, 2, 1, 0}},
};

// Group, sub-command and selector of the request, then `values`.
Report reply(const Report& request, std::initializer_list<int> values) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  r[kSelectorAt] = request[kSelectorAt];
  std::size_t i = kArgAt;
  for (int v : values) r[i++] = static_cast<std::uint8_t>(v);
  return r;
}

class GlobalFirmware {
 public:
  GlobalFirmware(const KeyboardModel& model, std::shared_ptr<CommonFirmwareState> common)
      : model_(model), traits_(globalTraitsOf(model)), areas_(lightingAreasOf(model)), common_(std::move(common)),
        state_(factoryGlobalState(traits_)) {}

  Replies answer(const Report& q) {
    const std::uint8_t command = q[proto::kCommandByte];
    for (const auto& gate : kGates) {
      if (gate.command == command && model_.protocol < gate.since) return {};
    }
    const std::uint8_t sel = q[kSelectorAt];
    switch (command) {
      case proto::byteOf(GlobalCommand::ResetFactory): return reset(q);
      case proto::byteOf(GlobalCommand::SaveParam): return {reply(q, {sel})};
      case proto::byteOf(GlobalCommand::ConfigSwitch): return profile(q);
      case proto::byteOf(GlobalCommand::SystemSetting): return osMode(q);
      case proto::byteOf(GlobalCommand::ReportRateSetting): return reportRate(q);
      case proto::byteOf(GlobalCommand::CalibrationSetting): return calibration(q);
      case proto::byteOf(GlobalCommand::AxisLibraryQuery): return sel == 0 ? Replies{switchList(q)} : Replies{};
      case proto::byteOf(GlobalCommand::EffectAreaQuery): return {lightingAreas(q)};
      case proto::byteOf(GlobalCommand::ModifyDefaultAxis): return defaultSwitch(q);
      case proto::byteOf(GlobalCommand::DoubleLightingQuery): return {reply(q, {traits_.doubleLighting ? 1 : 0})};
      case proto::byteOf(GlobalCommand::SpecialLightingQuery): return {reply(q, {traits_.specialLighting})};
      case proto::byteOf(GlobalCommand::RtPrecisionQuery): return {reply(q, {traits_.rtPrecision})};
      case proto::byteOf(GlobalCommand::SleepTimeQuery): return sleepTime(q);
      case proto::byteOf(GlobalCommand::MacroSpaceInfoQuery): {
        const auto number = proto::u16le(traits_.macroNumber);
        return {reply(q, {traits_.macroCount, number[0], number[1]})};
      }
      case kShakeOptimization: return shakeOptimization(q);
      default: return {};
    }
  }

  Replies answerShellColour(const Report& q) {
    if (q[proto::kCommandByte] != 1) return {};
    const std::uint8_t sel = q[kSelectorAt];
    if (sel == kWrite) state_.shellColour = {q[kArgAt], q[kArgAt + 1], q[kArgAt + 2]};
    if (sel != kRead && sel != kWrite) return {};
    const ShellRgb& c = state_.shellColour;
    return {reply(q, {c.R, c.G, c.B})};
  }

 private:
  Replies reset(const Report& q) {
    const std::uint8_t scope = q[kSelectorAt];
    if (scope == proto::byteOf(proto::RestoreScope::All)) {
      state_ = factoryGlobalState(traits_);
      common_->profile = 0;
      common_->osMode = 0;
    } else if (scope == proto::byteOf(proto::RestoreScope::Calibration)) {
      state_.calibrating = false;
    } else if (scope == proto::byteOf(proto::RestoreScope::Axis)) {
      state_.defaultSwitch = traits_.defaultSwitch;
    }
    common_->factoryReset(scope);  // the other groups restore what the scope covers
    return {reply(q, {scope})};
  }

  Replies profile(const Report& q) {
    const std::uint8_t sel = q[kSelectorAt];
    const std::uint8_t arg = q[kArgAt];
    switch (sel) {
      case kList: return {reply(q, {kProfileCount})};
      case kRead: return {reply(q, {common_->profile})};
      case kWrite: {
        const int before = common_->profile;
        if (arg < kProfileCount) common_->profile = arg;
        Replies out{reply(q, {common_->profile})};
        // The keyboard announces every change of its current profile, this one included.
        if (common_->profile != before) out.push_back(reply(proto::buildReport({q[0], q[1], kRead}), {common_->profile}));
        return out;
      }
      case kNameRead: {
        Report r = reply(q, {arg});
        if (arg < kProfileCount) std::ranges::copy(state_.profileNames[arg], r.begin() + kNameAt);
        return {r};
      }
      case kNameWrite: {
        if (arg < kProfileCount) {
          proto::Bytes name(q.begin() + kNameAt, q.begin() + kNameAt + kNameBytes);
          while (!name.empty() && name.back() == 0) name.pop_back();
          state_.profileNames[arg] = std::move(name);
        }
        return {q};
      }
      default: return {};
    }
  }

  Replies osMode(const Report& q) {
    const std::uint8_t sel = q[kSelectorAt];
    if (sel == kList) return {reply(q, {2, proto::byteOf(proto::OsMode::WIN), proto::byteOf(proto::OsMode::MAC)})};
    if (sel == kWrite && q[kArgAt] <= proto::byteOf(proto::OsMode::MAC)) common_->osMode = q[kArgAt];
    if (sel != kRead && sel != kWrite) return {};
    return {reply(q, {common_->osMode})};
  }

  Replies reportRate(const Report& q) {
    const std::uint8_t sel = q[kSelectorAt];
    if (sel == kList) {
      Report r = reply(q, {static_cast<int>(traits_.reportRates.size())});
      std::ranges::copy(traits_.reportRates, r.begin() + kArgAt + 1);
      return {r};
    }
    if (sel == kWrite && std::ranges::find(traits_.reportRates, q[kArgAt]) != traits_.reportRates.end()) {
      state_.reportRate = q[kArgAt];
    }
    if (sel != kRead && sel != kWrite) return {};
    return {reply(q, {state_.reportRate})};
  }

  Replies calibration(const Report& q) {
    const std::uint8_t sw = q[kSelectorAt];
    if (sw == proto::byteOf(proto::CalibrationSwitch::Open)) state_.calibrating = true;
    else if (sw == proto::byteOf(proto::CalibrationSwitch::Close)) state_.calibrating = false;
    else return {};
    return {reply(q, {sw})};
  }

  Report switchList(const Report& q) const {
    Report r = reply(q, {static_cast<int>(traits_.switchIds.size())});
    std::size_t i = kArgAt + 1;
    for (std::uint16_t id : traits_.switchIds) {
      proto::putU16le(r, i, id);
      i += 2;
    }
    return r;
  }

  Report lightingAreas(const Report& q) const {
    Report r = reply(q, {static_cast<int>(areas_.size())});
    std::size_t i = kArgAt + 1;
    for (const auto& a : areas_) {
      for (std::uint8_t b : {a.index, a.count, a.rows, a.cols}) r[i++] = b;
    }
    return r;
  }

  Replies defaultSwitch(const Report& q) {
    const std::uint8_t sel = q[kSelectorAt];
    if (sel == kOtherWrite) state_.defaultSwitch = q[kArgAt];
    if (sel != kOtherRead && sel != kOtherWrite) return {};
    return {reply(q, {state_.defaultSwitch})};
  }

  Replies sleepTime(const Report& q) {
    const std::uint8_t sel = q[kSelectorAt];
    if (sel == kOtherWrite) state_.lightingSleepMinutes = proto::u16leAt(q, kArgAt);
    if (sel != kOtherRead && sel != kOtherWrite) return {};
    const auto minutes = proto::u16le(state_.lightingSleepMinutes);
    return {reply(q, {minutes[0], minutes[1]})};
  }

  Replies shakeOptimization(const Report& q) {
    const std::uint8_t sel = q[kSelectorAt];
    auto& enabled = state_.shakeOptimization[static_cast<std::size_t>(common_->profile)];
    if (sel == kWrite) enabled = q[kArgAt] != 0;
    if (sel != kRead && sel != kWrite) return {};
    return {reply(q, {enabled ? 1 : 0})};
  }

  const KeyboardModel& model_;
  GlobalModelTraits traits_;
  std::vector<LightingAreaSpec> areas_;
  std::shared_ptr<CommonFirmwareState> common_;
  GlobalSettingState state_;
};

}  // namespace

void installGlobalFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common) {
  auto firmware = std::make_shared<GlobalFirmware>(keyboard.model(), common);
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Global),
                           [firmware](VirtualKeyboard&, const Report& q) { return firmware->answer(q); });
  keyboard.setGroupHandler(proto::kCustomGroup,
                           [firmware](VirtualKeyboard&, const Report& q) { return firmware->answerShellColour(q); });
}

}  // namespace quorvex::sim
