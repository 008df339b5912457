/*
 * Converts RGBA pictures for the keyboard's screen and for display in the page. Crops go through
 * cropImage, which holds the bounds check, and toRgb565Frame stretches with scaleImage only when
 * the picture is not yet of the screen's size. The two encoders hand the pixels to libpng and
 * libjpeg and turn a library failure into a DeviceError. For JPEG that takes a detour:
 * compressJpeg catches libjpeg's longjmp and returns false, and encodeJpeg throws once the C
 * frames are left. Nothing is kept between calls.
 */
#include "services/media/screen_image.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>

#include "util/errors.h"

namespace quorvex::media {

RgbaImage cropImage(const RgbaImage& image, int left, int top, ScreenSize size) {
  // The box may end exactly on the picture's edge: 320 wide at left 10 needs a picture at least
  // 330 wide. Checking here keeps the row copies below inside both buffers.
  if (left < 0 || top < 0 || size.width <= 0 || size.height <= 0 || left + size.width > image.width ||
      top + size.height > image.height) {
    throw DeviceError("The crop box " + std::to_string(size.width) + "x" + std::to_string(size.height) + " at " +
                      std::to_string(left) + "," + std::to_string(top) + " does not fit in the " +
                      std::to_string(image.width) + "x" + std::to_string(image.height) + " picture");
  }
  RgbaImage out(size.width, size.height);
  const std::size_t rowBytes = static_cast<std::size_t>(size.width) * 4;
  for (int y = 0; y < size.height; ++y) {
    // Both pictures store rows without padding, so one copy moves a whole row of the box.
    std::copy_n(image.at(left, top + y), rowBytes, out.at(0, y));
  }
  return out;
}

// For outer 325 and inner 320 this gives 2. When inner is larger the result is zero or negative
// (319 and 320 give 0, 318 and 320 give -1), and cropImage then rejects the box.
int centredOffset(int outer, int inner) { return (outer - inner) / 2; }

RgbaImage cropCentre(const RgbaImage& image, ScreenSize size) {
  return cropImage(image, centredOffset(image.width, size.width), centredOffset(image.height, size.height), size);
}

namespace {

// Source position of output sample `i` when `in` samples are stretched to `out`, as the left
// neighbour and the weight of the right one.
struct Tap {
  int low;
  int high;
  float weight;
};

// Works on one axis. Shrinking 4 samples to 2 has scale 2, so output 0 lies at 0.5 * 2 - 0.5 =
// 0.5, halfway between inputs 0 and 1, and output 1 at 2.5, halfway between 2 and 3.
std::vector<Tap> taps(int in, int out) {
  std::vector<Tap> result(static_cast<std::size_t>(out));
  const float scale = static_cast<float>(in) / static_cast<float>(out);
  for (int i = 0; i < out; ++i) {
    // Half-pixel centres can fall outside the input when enlarging: from 2 samples to 4, output 0
    // would lie at -0.25. The clamp pulls it to 0.
    const float s = std::clamp((static_cast<float>(i) + 0.5f) * scale - 0.5f, 0.0f, static_cast<float>(in - 1));
    const int low = static_cast<int>(s);
    // At the last input sample there is no right neighbour, so high repeats low.
    result[static_cast<std::size_t>(i)] = {low, std::min(low + 1, in - 1), s - static_cast<float>(low)};
  }
  return result;
}

}  // namespace

RgbaImage scaleImage(const RgbaImage& image, ScreenSize size) {
  // Comes before the check for empty sizes, so an empty picture asked for at its own size is
  // returned and does not throw.
  if (image.width == size.width && image.height == size.height) return image;
  if (image.width <= 0 || image.height <= 0 || size.width <= 0 || size.height <= 0) {
    throw DeviceError("Cannot scale an empty picture");
  }
  RgbaImage out(size.width, size.height);
  // The positions depend on one axis only, so they are worked out once and reused for every pixel.
  const auto xs = taps(image.width, size.width);
  const auto ys = taps(image.height, size.height);
  for (int y = 0; y < size.height; ++y) {
    const Tap ty = ys[static_cast<std::size_t>(y)];
    for (int x = 0; x < size.width; ++x) {
      const Tap tx = xs[static_cast<std::size_t>(x)];
      const std::uint8_t* p[4] = {image.at(tx.low, ty.low), image.at(tx.high, ty.low), image.at(tx.low, ty.high),
                                  image.at(tx.high, ty.high)};
      const float w[4] = {(1 - tx.weight) * (1 - ty.weight), tx.weight * (1 - ty.weight), (1 - tx.weight) * ty.weight,
                          tx.weight * ty.weight};
      float alpha = 0, colour[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        // Colour is summed in proportion to alpha and divided by it again below. Halfway between
        // opaque red and a transparent pixel, alpha is 127.5 and red stays 255, where a plain
        // average would give 128.
        const float a = w[k] * p[k][3];
        alpha += a;
        for (int c = 0; c < 3; ++c) colour[c] += a * p[k][c];
      }
      std::uint8_t* o = out.at(x, y);
      for (int c = 0; c < 3; ++c) {
        // With alpha 0 there is nothing to divide by, so the pixel becomes black. The min keeps
        // float rounding from passing 255 and wrapping in the cast.
        o[c] = alpha > 0 ? static_cast<std::uint8_t>(std::lround(std::min(colour[c] / alpha, 255.0f))) : 0;
      }
      o[3] = static_cast<std::uint8_t>(std::lround(std::min(alpha, 255.0f)));
    }
  }
  return out;
}

proto::Bytes toRgb565Frame(const RgbaImage& image, ScreenSize size) {
  // A picture already of the screen's size (a crop) is read as it is, not copied first.
  RgbaImage scaled;
  const RgbaImage* source = &image;
  if (image.width != size.width || image.height != size.height) {
    scaled = scaleImage(image, size);
    source = &scaled;
  }
  proto::Bytes frame(size.frameBytes());
  std::size_t i = 0;
  for (int x = 0; x < size.width; ++x) {
    for (int y = 0; y < size.height; ++y) {
      const std::uint8_t* p = source->at(x, y);
      // The low bits of each channel are dropped. (255, 128, 8) becomes 31, 32 and 1, packed as
      // 0xFC01 and stored as FC, then 01.
      const std::uint16_t v = static_cast<std::uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
      frame[i++] = static_cast<std::uint8_t>(v >> 8);
      frame[i++] = static_cast<std::uint8_t>(v & 0xFF);
    }
  }
  return frame;
}

proto::Bytes encodePng(const RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png.flags = PNG_IMAGE_FLAG_FAST;  // previews: speed over size
  png_alloc_size_t size = 0;
  // Without a buffer libpng only reports the needed byte count in size; the second call writes.
  // Row stride 0 means rows follow each other without padding.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw DeviceError("PNG encoding failed: " + reason);
  }
  proto::Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    const std::string reason = png.message;
    png_image_free(&png);
    throw DeviceError("PNG encoding failed: " + reason);
  }
  out.resize(size);
  return out;
}

namespace {

// manager must stay the first member: libjpeg only knows a pointer to it, and jpegErrorExit casts
// that pointer back to the whole struct.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and its default ends the process. The text is
// formatted before the jump, while info is still intact.
void jpegErrorExit(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// Only trivially destructible objects live in this frame: libjpeg reports failures by longjmp.
bool compressJpeg(const std::uint8_t* rgb, int width, int height, int quality, unsigned char** buffer,
                  unsigned long* size, JpegFailure& failure) {
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpegErrorExit;
  // Must be set before the first libjpeg call that can fail. It returns 0 now and 1 when
  // jpegErrorExit jumps back here.
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  // As *buffer starts out null, libjpeg allocates the output with malloc and the caller has to
  // free it.
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast is needed because libjpeg's row type is not const; compression only reads the row.
    // Each write advances next_scanline, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<std::size_t>(info.next_scanline) * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

proto::Bytes encodeJpeg(const RgbaImage& image, int quality) {
  if (image.width <= 0 || image.height <= 0) throw DeviceError("JPEG encoding failed: empty picture");
  // JPEG has no alpha: transparent areas become black, as on the keyboard.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
    const std::uint8_t* p = image.pixels.data() + i * 4;
    // Scaling by alpha blends onto black: 200 at alpha 128 gives 200 * 128 / 255 = 100, and alpha
    // 255 leaves the value unchanged.
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<std::uint8_t>(p[c] * p[3] / 255);
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  JpegFailure failure{};
  const bool ok = compressJpeg(rgb.data(), image.width, image.height, std::clamp(quality, 1, 100), &buffer, &size,
                               failure);
  proto::Bytes out;
  if (ok) out.assign(buffer, buffer + size);
  // Freed after the copy and before the throw, so both outcomes release it; free accepts null.
  std::free(buffer);
  if (!ok) throw DeviceError(std::string("JPEG encoding failed: ") + failure.message);
  return out;
}

}  // namespace quorvex::media
