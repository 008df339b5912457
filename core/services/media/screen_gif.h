#pragma once
// An animation for the keyboard's screen, opened once and worked on by handle: the page sends the
// GIF file a single time, gets back its size, timing and first frame, then asks for the small
// thumbnails of its timeline, for single frames or a cropped preview when it shows them, and
// finally has the core crop, convert and transfer the chosen frames in one operation. Decoded
// frames never cross the bridge as raw pixels.
//
// Operations (one record argument each):
//   openScreenGif({data, displayerType, gifNum?})      decodes; progress {step "parseGif", ...}
//   getScreenGifThumbs({handle})                       every frame, small, as JPEG
//   getScreenGifFrame({handle, index})                 one composited frame as PNG
//   previewScreenGif({handle, first, count, crops?, centreAll?})   the frames a send would send, JPEG
//   sendScreenGif({handle, slot, first, count, crops?, centreAll?}) converts and transfers; progress
//   cancelScreenGif({handle})                           stops a running send after the chunk in flight
//   closeScreenGif({handle})                            forgets the animation
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "device/sdk/displayer_controller.h"
#include "device/sdk/operation_registry.h"
#include "services/media/gif_frames.h"
#include "services/media/screen_model.h"
#include "util/asio.h"

namespace quorvex::media {

// Thumbnails for the page's timelines are this wide (height in proportion).
inline constexpr int kThumbnailWidth = 96;
// Animations kept open at once; opening another forgets the oldest one not being sent.
inline constexpr std::size_t kOpenAnimations = 2;

// The decoding of an opened animation, which goes on after the open has answered with the first
// frame. Touched only on the core's executor, except `abandoned`.
struct GifDecoding {
  explicit GifDecoding(const Executor& executor) : changed(executor, asio::steady_timer::time_point::max()) {}
  // Never expires: cancelled at every change below, which wakes whoever waits on it.
  asio::steady_timer changed;
  std::optional<nlohmann::json> opened;  // the open's answer, once the first frame is drawn
  bool finished = false;
  std::exception_ptr failure;            // why it finished without the frames
  sdk::ProgressFn progress;              // who hears the decoding's progress now, if anyone
  std::atomic<bool> abandoned{false};    // set when the animation is closed: the decoding stops
};

struct OpenedGif {
  std::string handle;
  // Set on the core's executor when the decoding has finished; read only after that
  // (see GifDecoding). The media thread and the core then both read it.
  GifAnimation animation;
  ScreenSize screen;
  int maxFrames = 0;
  bool sending = false;    // core thread only
  bool cancelled = false;  // core thread only
  std::shared_ptr<GifDecoding> decoding = nullptr;  // none for an animation decoded before it was kept
};

// Where each frame's picture comes from: an explicit box (GIF pixels, box of the screen's size),
// else the centre when `centreAll`, else the whole frame (stretched when converted).
struct CropPlan {
  std::map<int, std::pair<int, int>> boxes;  // frame index -> (left, top)
  bool centreAll = false;
};

// The picture of frame `index` as the screen will show it: exactly the screen's size.
RgbaImage framePicture(const OpenedGif& gif, int index, const CropPlan& plan);

// Adds the operations above. `displayer` is the open keyboard's screen group (sendScreenGif
// fails without one); `pool` runs the decoding and conversions.
void registerScreenGifOperations(sdk::OperationRegistry& registry, sdk::DisplayerController* displayer,
                                 std::shared_ptr<asio::thread_pool> pool);

}  // namespace quorvex::media
