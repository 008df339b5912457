#pragma once
// What the voice and haptic groups of the virtual keyboard share: the file an update is filling,
// and the small buffer of the real-time stream.
#include <cstddef>
#include <cstdint>

#include "device/protocol/enums.h"
#include "device/frame/report.h"

namespace quorvex::sim {

// An update the keyboard has started and not yet stopped. Stopping keeps the file when every
// byte arrived and drops it otherwise.
struct OpenUpdate {
  std::uint32_t size = 0;
  proto::Bytes data;          // `size` bytes, zero where nothing arrived
  std::size_t received = 0;   // end of the furthest chunk

  static OpenUpdate ofSize(std::uint32_t size);

  // Writes the chunk at `offset` (below `size`). A chunk request does not say how many bytes it
  // carries: the chunk runs `most` bytes or to the file's end, and the next chunk overwrites what
  // lies past its own start.
  void write(std::size_t offset, const std::uint8_t* from, std::size_t most);
  bool complete() const { return received >= size; }
};

// The real-time stream's buffer: four pieces, one played for every two received, so a long
// stream fills it (BufferAlmostFull, then BufferFull, the piece dropped); the first piece after a
// start answers BufferAlmostEmpty. All of it is deterministic.
class StreamBuffer {
 public:
  void start();
  void stop() { streaming_ = false; }
  bool streaming() const { return streaming_; }

  // The answer to one piece of the stream; CommandRejected while no stream is running.
  proto::VoiceStatus receive();

 private:
  static constexpr int kPieces = 4;
  bool streaming_ = false;
  int received_ = 0;
  int fill_ = 0;
};

}  // namespace quorvex::sim
