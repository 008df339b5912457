#pragma once
// Pictures for the screen: RGBA frames, crops, the keyboard's frame format, and PNG and JPEG
// encodings for display.
#include <cstdint>
#include <vector>

#include "device/frame/report.h"
#include "services/media/pixels.h"
#include "services/media/screen_model.h"

namespace quorvex::media {

// A picture of width x height pixels, four bytes (R, G, B, A) each, row by row from the top left.
struct RgbaImage {
  int width = 0;
  int height = 0;
  Pixels pixels;

  RgbaImage() = default;
  // A fully transparent picture.
  RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {}
  // A picture over bytes already there (w x h x 4 of them).
  RgbaImage(int w, int h, Pixels bytes) : width(w), height(h), pixels(std::move(bytes)) {}
  std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  bool operator==(const RgbaImage&) const = default;
};

// The area of `size` at (`left`, `top`). Throws DeviceError when the box does not lie wholly
// inside the picture.
RgbaImage cropImage(const RgbaImage& image, int left, int top, ScreenSize size);
// The box position that centres `size` in `image` (rounded down).
int centredOffset(int outer, int inner);
// The area of `size` around the picture's centre.
RgbaImage cropCentre(const RgbaImage& image, ScreenSize size);

// The picture stretched to `size` (aspect ratio not kept; bilinear, weighted by alpha so that
// transparent pixels do not darken their neighbours).
RgbaImage scaleImage(const RgbaImage& image, ScreenSize size);

// The keyboard's frame: the picture stretched to `size`, every pixel as RGB 5-6-5 high byte
// first, column by column (the pixel at column x, row y starts at byte 2 * (x * height + y)).
// Alpha is ignored: a transparent pixel sends its colour channels, black for untouched canvas.
proto::Bytes toRgb565Frame(const RgbaImage& image, ScreenSize size);

// PNG (8-bit RGBA) and JPEG (baseline, alpha dropped onto black) encodings. Throw DeviceError
// when the library fails.
proto::Bytes encodePng(const RgbaImage& image);
inline constexpr int kDefaultJpegQuality = 92;
proto::Bytes encodeJpeg(const RgbaImage& image, int quality = kDefaultJpegQuality);

}  // namespace quorvex::media
