// Haptics of the virtual keyboard (models with haptic feedback): 16 motors along the key rows, a
// waveform store filled by uploads, a real-time stream with the voice group's small buffer, the
// play functions (recorded, always accepted) and the keyboard's own haptic feedback switch.
//
// An update stays open until stopped, and a new start meanwhile answers UpdatingVoiceData (the
// shared status 1); stopping keeps the waveform when every byte arrived and drops it otherwise.
//
// Sub-command 8 reports the runtime state and turns the keyboard's own feedback over:
//   15 8 1  ^ 15 8 1 localOff realTime updating   (localOff 0 while the feedback is on)
//   15 8 2  ^ 15 8 2 status localOff              (after turning it over)
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/keyboard_model.h"
#include "sim/virtual_keyboard.h"
#include "sim/voice_transfer.h"

namespace quorvex::sim {
namespace {

using proto::Bytes;
using proto::Report;
using proto::VoiceStatus;

enum Command : std::uint8_t {
  kGetParams = 1,
  kGetPositions = 2,
  kStartUpdate = 3,
  kSendData = 4,
  kStopUpdate = 5,
  kRealTime = 6,
  kFunction = 7,
  kRuntime = 8,
};
enum RuntimeAction : std::uint8_t { kRuntimeRead = 1, kRuntimeSwitch = 2 };

constexpr int kDrvType = 1;
constexpr int kMotorCount = 16;
constexpr int kSamplingRate = 8000;
constexpr int kF0Pre = 170;  // resonance of the motors in Hz
constexpr int kVersion = 0x0102;
constexpr std::size_t kStoreSpace = 8192;
constexpr std::size_t kMaxPiece = 60;
constexpr std::size_t kPositionRow = 3;  // the motors sit under the home row

struct TouchState {
  Bytes waveform;
  std::optional<OpenUpdate> update;
  StreamBuffer stream;
  Report lastFunction{};
  bool localHapticOn = true;
};

Report reply(const Report& request, VoiceStatus status) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  r[2] = proto::byteOf(status);
  return r;
}

Report params(const Report& request) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  r[2] = kDrvType;
  r[3] = kMotorCount;
  proto::putU16le(r, 4, kSamplingRate);
  proto::putU16le(r, 6, kF0Pre);
  proto::putU16le(r, 8, kVersion);
  return r;
}

Report positions(const Report& request) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  for (std::size_t k = 0; k < kMotorCount; ++k) {
    proto::putU16le(r, 2 + 4 * k, kPositionRow);
    proto::putU16le(r, 4 + 4 * k, static_cast<std::uint32_t>(k));  // the last column does not fit the report
  }
  return r;
}

Report startUpdate(TouchState& s, const Report& request) {
  const std::uint16_t size = proto::u16leAt(request, 2);
  Report r = reply(request, VoiceStatus::Success);
  proto::putU16le(r, 4, size);
  if (s.update) r[2] = proto::byteOf(VoiceStatus::UpdatingVoiceData);
  else if (size == 0 || size > kStoreSpace) r[2] = proto::byteOf(VoiceStatus::ParameterError);
  else s.update = OpenUpdate::ofSize(size);
  return r;
}

Report sendData(TouchState& s, const Report& request) {
  const std::uint16_t offset = proto::u16leAt(request, 2);
  Report r = reply(request, VoiceStatus::Success);
  proto::putU16le(r, 4, offset);
  if (!s.update) {
    r[2] = proto::byteOf(VoiceStatus::CommandRejected);
  } else if (offset >= s.update->size) {
    r[2] = proto::byteOf(VoiceStatus::ParameterError);
  } else {
    s.update->write(offset, request.data() + 4, kMaxPiece);
  }
  return r;
}

Report stopUpdate(TouchState& s, const Report& request) {
  Report r = reply(request, VoiceStatus::Success);
  proto::putU16le(r, 4, proto::u16leAt(request, 2));
  if (!s.update) {
    r[2] = proto::byteOf(VoiceStatus::CommandRejected);
    return r;
  }
  OpenUpdate u = std::move(*s.update);
  s.update.reset();
  if (u.complete()) s.waveform = std::move(u.data);
  return r;
}

Report stream(TouchState& s, const Report& request) {
  Report r = reply(request, VoiceStatus::Success);
  r[3] = request[3];
  switch (request[2]) {
    case 1:
      s.stream.start();
      break;
    case 0:
      s.stream.stop();
      break;
    case 2:
      r[2] = proto::byteOf(s.stream.receive());
      break;
    default:
      r[2] = proto::byteOf(VoiceStatus::ParameterError);
  }
  return r;
}

Report runtime(TouchState& s, const Report& request) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  r[2] = request[2];
  switch (request[2]) {
    case kRuntimeRead:
      r[3] = s.localHapticOn ? 0 : 1;
      r[4] = s.stream.streaming() ? 1 : 0;
      r[5] = s.update ? 1 : 0;
      break;
    case kRuntimeSwitch:
      s.localHapticOn = !s.localHapticOn;
      r[3] = proto::byteOf(VoiceStatus::Success);
      r[4] = s.localHapticOn ? 0 : 1;
      break;
    default:
      r[3] = proto::byteOf(VoiceStatus::ParameterError);
  }
  return r;
}

std::vector<Report> answer(TouchState& s, const Report& request) {
  switch (request[proto::kCommandByte]) {
    case kGetParams: return {params(request)};
    case kGetPositions: return {positions(request)};
    case kStartUpdate: return {startUpdate(s, request)};
    case kSendData: return {sendData(s, request)};
    case kStopUpdate: return {stopUpdate(s, request)};
    case kRealTime: return {stream(s, request)};
    case kFunction:
      s.lastFunction = request;
      return {reply(request, VoiceStatus::Success)};
    case kRuntime: return {runtime(s, request)};
    default: return {};
  }
}

}  // namespace

void installTouchFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>&) {
  if ((keyboard.model().features.extendedFunctions & feature::kHapticFeedback) == 0) return;
  auto state = std::make_shared<TouchState>();
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Touch),
                           [state](VirtualKeyboard&, const Report& request) { return answer(*state, request); });
}

}  // namespace quorvex::sim
