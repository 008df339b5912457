/*
 * Reads the screen information, selects the boot slot and transfers animations. A transfer first
 * sends the GIF request and goes on only if the reply accepts it, then writes the frames chunk by
 * chunk at a running address. GifProgress turns the stages into reports for the caller's sink, and
 * cancellation or a failed exchange leaves the coroutine as an exception.
 */
#include "device/sdk/displayer_controller.h"

#include <algorithm>
#include <array>
#include <utility>

#include "util/errors.h"

namespace quorvex::sdk {

namespace dp = proto::displayerProtocol;

namespace {

// The progress of one transfer. Built only when somebody listens: a transfer reports thousands of
// chunks.
class GifProgress {
 public:
  // Keeps a reference to the sink, which must outlive this object; updateDisplayerGIF passes its
  // own parameter, which lives as long as the coroutine.
  GifProgress(const ProgressSink& sink, std::uint64_t total) : sink_(sink), total_(total) {}

  // A step before any chunk: every count is 0.
  void stage(const char* status) const { send(status, 0, 0, 0); }
  void step(const char* status, std::uint64_t current, int index) const { send(status, current, total_, index); }

 private:
  void send(const char* status, std::uint64_t current, std::uint64_t total, int index) const {
    if (!sink_) return;
    Progress p = progressStep(status, current, total, "updateStatus");
    p.counts.emplace_back("index", static_cast<std::uint64_t>(index));
    sink_(p);
  }

  const ProgressSink& sink_;
  std::uint64_t total_;
};

// Rounds up to whole pages: 5000 becomes 8192, 4096 stays 4096 and 0 stays 0, so an empty frame
// produces no chunks.
std::size_t paddedLength(std::size_t length) {
  return (length + kDisplayerFramePage - 1) / kDisplayerFramePage * kDisplayerFramePage;
}

}  // namespace

Awaitable<proto::DisplayerInfo> DisplayerController::getDisplayerInfo() {
  co_return co_await base_.sendProtocol(dp::info(), dp::infoData);
}

Awaitable<proto::Bytes> DisplayerController::setDisplayerBoot(int slot) {
  co_return co_await base_.sendProtocol(dp::bootAnimation(slot), proto::toBytes);
}

Awaitable<bool> DisplayerController::updateDisplayerGIF(int slot, int frameCount, std::uint32_t frameSize,
                                                        std::vector<proto::Bytes> frames, ProgressSink progress,
                                                        std::function<bool()> stop) {
  // Counts the frame bytes without padding; it is the total that progress is measured against.
  std::uint64_t total = 0;
  for (const proto::Bytes& frame : frames) total += frame.size();
  const GifProgress steps(progress, total);

  steps.stage(gifStep::kClearOld);
  Request start{dp::gif(slot, frameCount, frameSize)};
  // Needs the long timeout because the reply comes after the erase. `stop` is not asked before
  // this point, so the old animation is already gone when a cancellation takes effect.
  const proto::Bytes reply = co_await base_.sendData(std::move(start), kGifReplyTimeoutMs);
  if (!dp::gifAccepted(reply)) {
    steps.stage(gifStep::kError);
    co_return false;
  }
  steps.stage(gifStep::kEndClearOld);

  std::uint32_t address = 0;
  std::array<std::uint8_t, proto::kDisplayerChunkSize> chunk{};
  for (std::size_t index = 0; index < frames.size(); ++index) {
    const proto::Bytes& frame = frames[index];
    const std::size_t padded = paddedLength(frame.size());
    // Chunks are cut from the padded length. With 56-byte chunks a 5000-byte frame fills 8192
    // bytes: the chunk at 4984 holds 16 frame bytes and 40 of padding, and the last one, at 8176,
    // is 16 bytes long.
    for (std::size_t from = 0; from < padded; from += chunk.size()) {
      if (stop && stop()) throw DeviceError(kGifCancelledText);
      const std::size_t length = std::min(chunk.size(), padded - from);
      // The frame's bytes, then the page padding: 0xFF, as erased flash reads.
      const std::size_t fromFrame = from < frame.size() ? std::min(length, frame.size() - from) : 0;
      std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(from), fromFrame, chunk.begin());
      std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(fromFrame), chunk.begin() + static_cast<std::ptrdiff_t>(length),
                std::uint8_t{0xFF});
      Request write{dp::upgradeFlash(address, proto::ByteView(chunk.data(), length))};
      // Awaiting each exchange keeps the writes in address order and leaves the shared buffer
      // alone until the exchange is over.
      co_await base_.sendData(std::move(write));
      // The address includes padding and can pass the total, hence the cap: with one 5000-byte
      // frame the chunk at 5040 reports 5000.
      steps.step(gifStep::kIsWriting, std::min<std::uint64_t>(address, total), static_cast<int>(index));
      address += static_cast<std::uint32_t>(length);
    }
  }
  // Without frames the index is 0, as size() - 1 would wrap around.
  steps.step(gifStep::kEndWrite, total, frames.empty() ? 0 : static_cast<int>(frames.size() - 1));
  co_return true;
}

}  // namespace quorvex::sdk
