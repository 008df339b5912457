#include "services/media/gif_frames.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "util/errors.h"
#include "util/log.h"

namespace quorvex::media {

namespace {

struct MemoryReader {
  proto::ByteView data;
  std::size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t left = reader->data.size() - reader->position;
  const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(wanted, 0)));
  std::memcpy(out, reader->data.data() + reader->position, n);
  reader->position += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void fail(const std::string& text) {
  logLine(std::string(kParseGifFailed) + ": " + text);
  throw DeviceError(text);
}

[[noreturn]] void failDecoding(const std::string& reason) { fail(std::string(kParseGifFailed) + ": " + reason); }

std::string libraryError(const GifFileType* gif) {
  const char* text = GifErrorString(gif->Error);
  return text ? text : "error " + std::to_string(gif->Error);
}

// The graphic control block that applies to the next image: only its transparent colour and
// delay are used; disposal is not applied.
struct FrameControl {
  int transparent = NO_TRANSPARENT_COLOR;
  int delayMs = 0;
};

FrameControl readExtension(GifFileType* gif, FrameControl control) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) failDecoding(libraryError(gif));
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
    GraphicsControlBlock gcb{};
    if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
      control.transparent = gcb.TransparentColor;
      control.delayMs = gcb.DelayTime * 10;
    }
  }
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) failDecoding(libraryError(gif));
  }
  return control;
}

// Rows of an interlaced image arrive in four passes; this yields the row of the n-th line read.
std::vector<int> rowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  constexpr int offsets[] = {0, 4, 2, 1};
  constexpr int steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = offsets[pass]; y < height; y += steps[pass]) rows.push_back(y);
  }
  return rows;
}

// Reads the next image and draws its opaque pixels over `canvas` (the picture so far).
void drawImage(GifFileType* gif, const FrameControl& control, RgbaImage& canvas) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) failDecoding(libraryError(gif));
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!colours) failDecoding("a frame has no colour table");
  const int width = std::max(desc.Width, 0);
  const int height = std::max(desc.Height, 0);
  // Every row of a frame is decoded, also off the canvas: a frame larger than the whole picture
  // would cost time for pixels nobody sees.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
      static_cast<std::uint64_t>(canvas.width) * static_cast<std::uint64_t>(canvas.height)) {
    failDecoding("a frame is larger than the picture");
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(std::max(width, 1)));
  if (width == 0 || height == 0) {
    if (DGifGetLine(gif, line.data(), 0) == GIF_ERROR) failDecoding(libraryError(gif));
    return;
  }
  for (const int row : rowOrder(height, desc.Interlace)) {
    if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) failDecoding(libraryError(gif));
    const int y = desc.Top + row;
    if (y < 0 || y >= canvas.height) continue;
    for (int col = 0; col < width; ++col) {
      const int x = desc.Left + col;
      const int index = line[static_cast<std::size_t>(col)];
      // Pixels off the canvas, of the transparent colour, or past the colour table stay as the
      // picture before them.
      if (x < 0 || x >= canvas.width || index == control.transparent || index >= colours->ColorCount) continue;
      const GifColorType& c = colours->Colors[index];
      std::uint8_t* p = canvas.at(x, y);
      p[0] = c.Red;
      p[1] = c.Green;
      p[2] = c.Blue;
      p[3] = 255;
    }
  }
}

GifPtr openGif(MemoryReader& reader) {
  int openError = 0;
  GifPtr gif(DGifOpen(&reader, readFromMemory, &openError));
  if (!gif) {
    const char* text = GifErrorString(openError);
    failDecoding(text ? text : "not a GIF file");
  }
  return gif;
}

// Counts the images without decoding their pixels (their compressed blocks are skipped), giving
// up once there are more than `stopAfter`. A damaged file counts the images before the damage;
// the decoding itself reports the damage.
int countImages(proto::ByteView file, int stopAfter) {
  MemoryReader reader{file};
  GifPtr gif = openGif(reader);
  int count = 0;
  while (count <= stopAfter) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
    GifByteType* block = nullptr;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) break;
      while (block && DGifGetExtensionNext(gif.get(), &block) != GIF_ERROR) {
      }
      if (block) break;
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
      ++count;
      int codeSize = 0;
      if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR) break;
      while (block && DGifGetCodeNext(gif.get(), &block) != GIF_ERROR) {
      }
      if (block) break;
    }
  }
  return count;
}

}  // namespace

std::string gifResolutionError(ScreenSize screen, int currentWidth, int currentHeight) {
  return "GIF resolution does not meet requirements. Width should be " + std::to_string(screen.width) +
         "px, height should be " + std::to_string(screen.height) +
         "px. Current resolution: " + std::to_string(currentWidth) + "\u00d7" + std::to_string(currentHeight);
}

GifAnimation decodeGif(proto::ByteView file, ScreenSize screen, const GifProgressFn& progress, int maxFrames) {
  MemoryReader reader{file};
  GifPtr gif = openGif(reader);
  GifAnimation out;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  const bool tooSmall = out.width < screen.width || out.height < screen.height;
  const bool tooLarge = (out.width > kMaxGifSide && out.height > kMaxGifSide) || out.width > kMaxGifLongSide ||
                        out.height > kMaxGifLongSide;
  if (tooSmall || tooLarge) fail(gifResolutionError(screen, out.width, out.height));

  const std::size_t frameBytes = static_cast<std::size_t>(out.width) * out.height * 4;
  const int images = countImages(file, kMaxGifFrames);
  if (images > kMaxGifFrames) {
    failDecoding("the animation has more than " + std::to_string(kMaxGifFrames) + " frames");
  }
  const auto kept = static_cast<std::size_t>(std::clamp(std::min(images, maxFrames), 0, kMaxGifFrames));
  if (kept * frameBytes > kMaxDecodedBytes) {
    failDecoding("the animation takes more than " + std::to_string(kMaxDecodedBytes >> 20) + " MiB once decoded");
  }
  RgbaImage picture(out.width, out.height);
  FrameControl control;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
      // A file cut off between two records still holds every frame before the cut.
      if (gif->Error == D_GIF_ERR_READ_FAILED && !out.frames.empty()) break;
      failDecoding(libraryError(gif.get()));
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      control = readExtension(gif.get(), control);
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (static_cast<int>(out.frames.size()) >= maxFrames) break;
      if ((out.frames.size() + 1) * frameBytes > kMaxDecodedBytes || out.frames.size() >= static_cast<std::size_t>(kMaxGifFrames)) {
        failDecoding("the animation takes more than " + std::to_string(kMaxDecodedBytes >> 20) +
                     " MiB once decoded");
      }
      // Drawn straight onto the picture so far, which the frame then copies once.
      drawImage(gif.get(), control, picture);
      out.frames.push_back(picture);
      out.delaysMs.push_back(control.delayMs);
      control = {};
      if (progress) progress(static_cast<int>(out.frames.size()), static_cast<int>(kept));
    }
  }
  if (out.frames.empty()) fail(kNoValidGifFrames);
  return out;
}

}  // namespace quorvex::media
