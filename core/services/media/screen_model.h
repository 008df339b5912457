#pragma once
// The screen models the editor knows: their size, frame size and how many frames fit a slot.
#include <cstddef>
#include <optional>

namespace quorvex::media {

struct ScreenSize {
  int width = 0;
  int height = 0;
  // Bytes of one frame on the wire: two per pixel.
  std::size_t frameBytes() const { return static_cast<std::size_t>(width) * height * 2; }
  bool operator==(const ScreenSize&) const = default;
};

// Width and height of screen model `displayerType`; nullopt for a model without a known size.
std::optional<ScreenSize> screenSize(int displayerType);
// The most frames one slot takes on model `displayerType` with `gifNum` slots; 20 for any
// combination the table does not list.
int frameLimit(int displayerType, int gifNum);

// The 0-based frame numbers sent from frame `start` (0-based): consecutive frames up to the
// limit and up to the last frame. Empty when `start` is past the last frame.
struct FrameRange {
  int first = 0;
  int count = 0;
};
FrameRange framesToSend(int start, int frameCount, int limit);

}  // namespace quorvex::media
