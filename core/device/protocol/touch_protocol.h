#pragma once
// Touch group (15): haptic motors. Multi-byte fields little-endian; replies echo 15 and the
// sub-command and carry a status in byte 2 (except the parameter and position reads).
//   getHapticParams          15 1                               ^ 15 1 drvType total rate(2) f0Pre(2) version(2)
//   getHapticListAndPosition 15 2                               ^ 15 2 (row(2) col(2)) x 16, the last column cut off
//   startHapticUpdate        15 3 size(2)                       ^ 15 3 st - size(2)
//   sendHapticData           15 4 offset(2) bytes[<=60]         ^ 15 4 st - offset(2)
//   stopHapticUpdate         15 5 size(2)                       ^ 15 5 st - size(2)
//   hapticRealTime           15 6 control index bytes[<=60]     ^ 15 6 st index
//   hapticFunction           15 7 play index fields...          ^ 15 7 st
//   hapticRuntime read       15 8 1                             ^ 15 8 1 localOff realTime updating
//   hapticRuntime switch     15 8 2                             ^ 15 8 2 st localOff
// The runtime report: localOff is 0 while the keyboard's own haptic feedback is on and 1 while it
// is off; realTime is 1 while a real-time stream runs; updating is 1 while a waveform update is
// open. The switch request turns the keyboard's own feedback over and answers its new state.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

// Sub-commands of the group, named after their operations.
enum class TouchCommand : int {
  GetHapticParams = 1,
  GetHapticListAndPosition = 2,
  StartHapticUpdate = 3,
  SendHapticData = 4,
  StopHapticUpdate = 5,
  HapticRealTime = 6,
  HapticFunction = 7,
  HapticRuntime = 8,
};

// Byte 2 of a HapticRuntime request.
enum class HapticRuntimeAction : int { Read = 1, Switch = 2 };

inline constexpr std::size_t kHapticUploadChunk = 56;
inline constexpr std::size_t kHapticStreamChunk = 60;
inline constexpr std::size_t kHapticMaxFileSize = 0xFFFF;
inline constexpr std::size_t kHapticMotorCount = 16;

struct HapticParams {
  int drvType = 0;
  int total = 0;
  int samplingRate = 0;
  int f0Pre = 0;
  int version = 0;
  bool operator==(const HapticParams&) const = default;
};

struct HapticPosition {
  int row = 0, col = 0;
  bool operator==(const HapticPosition&) const = default;
};

// A reply's status with the number it echoes (size, offset or index; 0 when none).
struct HapticReply {
  int status = 0;
  std::string statusText;
  int value = 0;
};

// What a hapticFunction request carries; fields the play form does not use are ignored.
struct HapticFunction {
  int play = 0;
  int index = 0;
  int wave = 0;
  int gain = 0;
  int time = 0;
  int loop = 0;
  Bytes data;  // play 5: 20 bytes, play 6: 40 bytes (zero-filled, longer is cut)
};

struct HapticRuntimeStatus {
  std::vector<int> status;  // localOff, realTime, updating
  bool localHapticOn() const { return !status.empty() && status[0] == 0; }
};

struct HapticSwitchReply {
  int status = 0;
  std::string statusText;
  bool localHapticOn = false;
};

namespace touchProtocol {

hid::OutReport getHapticParams();
hid::OutReport getHapticListAndPosition();
hid::OutReport startHapticUpdate(std::uint32_t size);
// Throws DeviceError for more than 60 bytes.
hid::OutReport sendHapticData(std::uint32_t offset, ByteView bytes);
hid::OutReport stopHapticUpdate(std::uint32_t size);
// Throws DeviceError for more than 60 bytes.
hid::OutReport hapticRealTime(int control, int index, ByteView bytes);
hid::OutReport hapticFunction(const HapticFunction& f);
hid::OutReport getHapticRuntimeStatus();
hid::OutReport setLocalHapticSwitch();

HapticParams hapticParamsData(ByteView reply);
std::array<HapticPosition, kHapticMotorCount> hapticPositionsData(ByteView reply);
// Status and the 16-bit number at bytes 4-5 (startHapticUpdate, sendHapticData, stopHapticUpdate).
HapticReply sizeOrOffsetData(ByteView reply);
// Status and the index at byte 3 (hapticRealTime).
HapticReply indexData(ByteView reply);
HapticReply statusData(ByteView reply);
HapticRuntimeStatus runtimeStatusData(ByteView reply);
HapticSwitchReply switchData(ByteView reply);

}  // namespace touchProtocol

}  // namespace quorvex::proto
