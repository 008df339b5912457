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

#include "device/frame/report.h"
#include "services/media/screen_image.h"
#include "services/media/screen_model.h"

namespace quorvex::media {

// Texts of the failures (the resolution text takes the screen's and the GIF's sizes).
inline constexpr const char* kNoValidGifFrames = "No valid GIF frames detected";
inline constexpr const char* kParseGifFailed = "Failed to parse GIF";
std::string gifResolutionError(ScreenSize screen, int currentWidth, int currentHeight);

// A GIF wider and higher than this (both) is refused.
inline constexpr int kMaxGifSide = 600;
// Neither side may exceed this: a strip wider than the screen is cropped by the user, but a canvas
// of 65535 pixels is no picture anyone crops from.
inline constexpr int kMaxGifLongSide = 4096;
// The frames of one file are counted before any is decoded: at most this many, and together at
// most kMaxDecodedBytes once decoded (4 bytes per pixel per frame). A small file can describe a
// very long animation on a large canvas. The longest animation a slot takes is 128 frames.
inline constexpr int kMaxGifFrames = 1024;
inline constexpr std::size_t kMaxDecodedBytes = std::size_t{256} << 20;

struct GifAnimation {
  int width = 0;   // logical screen size
  int height = 0;
  std::vector<RgbaImage> frames;  // each width x height, composited
  std::vector<int> delaysMs;      // per frame, as the file gives it (0 when absent)
};

// Receives the number of frames decoded so far and the number that will be decoded in all.
using GifProgressFn = std::function<void(int framesDone, int framesTotal)>;
// Receives the animation as soon as its first frame is drawn: its size, every frame's delay (so
// delaysMs.size() is the number of frames that will be decoded) and that one frame. The rest is
// decoded after the call returns.
using GifFirstFrameFn = std::function<void(const GifAnimation& firstOnly)>;

// Decodes `file` for a screen of size `screen`: all its frames, or only the first `maxFrames`
// (the others are still counted against the limits). Fails with a DeviceError carrying
// gifResolutionError() for a GIF narrower or lower than the screen, both wider and higher than
// kMaxGifSide, or with a side beyond kMaxGifLongSide; kNoValidGifFrames for a file without
// frames; and kParseGifFailed followed by ": " and the reason for a file that cannot be decoded
// or whose frames exceed kMaxGifFrames or kMaxDecodedBytes. Sizes and frames are checked before
// any frame is decoded. Every failure is also logged. An exception thrown by `progress` or
// `firstFrame` stops the decoding and leaves decodeGif unchanged.
GifAnimation decodeGif(proto::ByteView file, ScreenSize screen, const GifProgressFn& progress = {},
                       int maxFrames = kMaxGifFrames, const GifFirstFrameFn& firstFrame = {});

}  // namespace quorvex::media
