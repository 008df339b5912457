/*
 * Fills an update's buffer chunk by chunk, and answers the pieces of a real-time stream from
 * counters alone, without keeping the stream's data; start must come before receive.
 */
#include "sim/voice_transfer.h"

#include <algorithm>

namespace quorvex::sim {

OpenUpdate OpenUpdate::ofSize(std::uint32_t size) { return {size, proto::Bytes(size, 0), 0}; }

void OpenUpdate::write(std::size_t offset, const std::uint8_t* from, std::size_t most) {
  const std::size_t n = std::min<std::size_t>(most, size - offset);
  std::copy_n(from, n, data.begin() + static_cast<std::ptrdiff_t>(offset));
  received = std::max(received, offset + n);  // a chunk sent twice counts once
}

void StreamBuffer::start() {
  streaming_ = true;
  received_ = 0;
  fill_ = 0;
}

proto::VoiceStatus StreamBuffer::receive() {
  using proto::VoiceStatus;
  if (!streaming_) return VoiceStatus::CommandRejected;
  ++received_;
  VoiceStatus status = VoiceStatus::Success;
  if (fill_ >= kPieces) {
    status = VoiceStatus::BufferFull;  // the piece is dropped
  } else {
    ++fill_;
    if (received_ == 1) status = VoiceStatus::BufferAlmostEmpty;
    else if (fill_ >= kPieces - 1) status = VoiceStatus::BufferAlmostFull;
  }
  // Runs after the status is chosen, so the answer shows the fill before playing. The fill after
  // pieces 1 to 7 is 1, 1, 2, 2, 3, 3, 4, so piece 8 is the first one dropped.
  if (received_ % 2 == 0 && fill_ > 0) --fill_;  // one piece played
  return status;
}

}  // namespace quorvex::sim
