#pragma once
// Haptics group (15): parameters, motor positions, waveform upload, streaming, play functions and
// the keyboard's own haptic feedback switch. One operation per request, each returning the decoded
// reply (a request without reply fails with the exchange's failure), and the upload and stream
// sequences built on them.
#include <array>

#include "device/protocol/touch_protocol.h"
#include "device/sdk/device_base.h"
#include "device/sdk/progress.h"

namespace quorvex::sdk {

class TouchController {
 public:
  explicit TouchController(DeviceBase& base) : base_(base) {}

  Awaitable<proto::HapticParams> getHapticParams();
  Awaitable<std::array<proto::HapticPosition, proto::kHapticMotorCount>> getHapticListAndPosition();
  Awaitable<proto::HapticReply> startHapticUpdate(std::uint32_t size);
  Awaitable<proto::HapticReply> sendHapticData(std::uint32_t offset, proto::Bytes bytes);
  Awaitable<proto::HapticReply> stopHapticUpdate(std::uint32_t size);
  Awaitable<proto::HapticReply> hapticRealTime(int control, int index, proto::Bytes bytes);
  Awaitable<proto::HapticReply> hapticFunction(proto::HapticFunction function);
  // status[0] is 0 while the keyboard's own haptic feedback is on.
  Awaitable<proto::HapticRuntimeStatus> getHapticRuntimeStatus();
  // Turns the keyboard's own haptic feedback over; the reply carries its new state.
  Awaitable<proto::HapticSwitchReply> setLocalHapticSwitch();

  // Uploads a waveform file. Fails before sending anything for a file of more than 65,535 bytes
  // (its size travels in 16 bits). Progress {current, total, percentage, updateStatus}
  // with the steps start, sending, done, error:start, error:stop. An update the keyboard still
  // holds open (status 1) is closed and the upload starts again, at most kMaxUploadRestarts times.
  // The result is the last reply (start or stop).
  Awaitable<proto::HapticReply> updateHapticFile(proto::Bytes data, ProgressSink progress = {});
  // Streams `data` in 60-byte pieces. Progress {current, total, percentage, rtStatus} with
  // the steps rtStart, rtDone, error:rtStart, error:rtSend, error:rtStop. The result is the reply
  // that decided the outcome.
  Awaitable<proto::HapticReply> hapticRealTimeFlow(int index, proto::Bytes data, ProgressSink progress = {});

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
