#pragma once
// Animated GIF files split into full frames.
//
// Every frame is drawn over the picture the frames before it left: a pixel the frame leaves
// transparent (outside its rectangle, or its transparent colour) keeps the accumulated pixel.
// Disposal methods are deliberately not applied, so every frame the keyboard shows is the whole
// picture as it builds up.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "device/protocol/report.h"
#include "services/media/screen_image.h"
#include "services/media/screen_model.h"

namespace quorvex::media {

// Texts of the failures (the resolution text takes the screen's and the GIF's sizes).
inline constexpr const char* kNoValidGifFrames = "No valid GIF frames detected";
inline constexpr const char* kParseGifFailed = "Failed to parse GIF";
std::string gifResolutionError(ScreenSize screen, int currentWidth, int currentHeight);

// A GIF wider and higher than this (both) is refused.
inline constexpr int kMaxGifSide = 600;
// The decoded frames of one file may take at most this many bytes (4 per pixel per frame): a
// small file can describe a very long animation on a large canvas.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{1} << 30;

struct GifAnimation {
  int width = 0;   // logical screen size
  int height = 0;
  std::vector<RgbaImage> frames;  // each width x height, composited
  std::vector<int> delaysMs;      // per frame, as the file gives it (0 when absent)
};

// Receives the number of frames decoded so far.
using GifProgressFn = std::function<void(int framesDone)>;

// Decodes `file` for a screen of size `screen`. Fails with a DeviceError carrying
// gifResolutionError() for a GIF narrower or lower than the screen or both wider and higher than
// kMaxGifSide (checked before any frame is decoded), kNoValidGifFrames for a file without
// frames, and kParseGifFailed followed by ": " and the reason for a file that cannot be decoded.
// Every failure is also logged.
GifAnimation decodeGif(proto::ByteView file, ScreenSize screen, const GifProgressFn& progress = {});

}  // namespace quorvex::media
