#pragma once
// Screen group (12): screen information, animation transfer and the boot slot.
//
// An animation goes to the keyboard as one GIF request (slot, frame count, frame size), which
// erases the slot, and then the frames as 56-byte UpgradeFlash chunks, one acknowledged exchange
// each. Every frame is padded with 0xFF to a whole number of 4096-byte flash pages, and the
// address runs on across frames, so every frame starts on a page of its own.
#include <cstdint>
#include <functional>
#include <vector>

#include "device/protocol/displayer_protocol.h"
#include "device/sdk/device_base.h"
#include "device/sdk/progress.h"

namespace quorvex::sdk {

// The GIF request waits this long per attempt: the keyboard erases the slot before it answers.
inline constexpr int kGifReplyTimeoutMs = 30000;
// Every frame starts on a flash page of this size.
inline constexpr std::size_t kDisplayerFramePage = 4096;

// Text of a transfer the keyboard refused.
inline constexpr const char* kGifRefusedText = "The keyboard refused the animation";
// Text of a transfer stopped on request; the slot then holds an incomplete animation.
inline constexpr const char* kGifCancelledText = "Cancelled";

// Progress steps of a transfer: clearOld, endClearOld, isWriting (once per chunk), EndWrite; or
// clearOld, error when the keyboard refuses it.
namespace gifStep {
inline constexpr const char* kClearOld = "clearOld";
inline constexpr const char* kEndClearOld = "endClearOld";
inline constexpr const char* kIsWriting = "isWriting";
inline constexpr const char* kEndWrite = "EndWrite";
inline constexpr const char* kError = "error";
}  // namespace gifStep

class DisplayerController {
 public:
  explicit DisplayerController(DeviceBase& base) : base_(base) {}

  Awaitable<proto::DisplayerInfo> getDisplayerInfo();
  // The reply as it came; it is not examined.
  Awaitable<proto::Bytes> setDisplayerBoot(int slot);
  // Transfers `frames` into `slot`, announcing `frameCount` frames of `frameSize` bytes; the frames
  // are sent as they are, whatever the announcement says. `progress` receives every step with
  // updateStatus for its name and the frame's `index` among its counts (see gifStep). True when the transfer ended, false when the
  // keyboard refused it (nothing was written then). A failed exchange fails the transfer; the
  // chunks already written stay in the keyboard. `stop` is asked before every chunk: when it says
  // true the transfer fails with kGifCancelledText.
  Awaitable<bool> updateDisplayerGIF(int slot, int frameCount, std::uint32_t frameSize,
                                     std::vector<proto::Bytes> frames, ProgressSink progress = {},
                                     std::function<bool()> stop = {});

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
