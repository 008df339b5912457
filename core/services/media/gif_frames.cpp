#include "services/media/gif_frames.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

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

// The compressed data of one image, read in the file's order and decoded later (on any thread).
struct ImageJob {
  GifImageDesc desc{};
  int codeSize = 0;
  std::vector<std::uint8_t> data;  // the image's sub-blocks joined
  std::array<std::uint32_t, 256> rgba{};
  std::array<bool, 256> draws{};
  int delayMs = 0;
};

// GIF's variable-width LZW: `minCodeSize` bits per literal, codes of up to 12 bits read from the
// lowest bit up. Fills `out` with `count` colour indices; false for data that is damaged or ends
// before every pixel has its index.
bool decodeLzw(int minCodeSize, const std::vector<std::uint8_t>& data, std::uint8_t* out, std::size_t count) {
  if (count == 0) return true;
  if (minCodeSize < 1 || minCodeSize > 11) return false;
  constexpr int kMaxCodes = 4096;
  std::array<std::uint16_t, kMaxCodes> prefix{};
  std::array<std::uint8_t, kMaxCodes> suffix{};
  std::array<std::uint8_t, kMaxCodes> first{};
  std::array<std::uint16_t, kMaxCodes> length{};
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i) {
    suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    first[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    length[static_cast<std::size_t>(i)] = 1;
  }
  int next = clear + 2;
  int width = minCodeSize + 1;
  int previous = -1;
  std::size_t written = 0;
  std::uint64_t bits = 0;
  int held = 0;
  std::size_t at = 0;
  while (written < count) {
    while (held < width && at < data.size()) {
      bits |= static_cast<std::uint64_t>(data[at++]) << held;
      held += 8;
    }
    if (held < width) return false;  // the data ends before the picture does
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    held -= width;
    if (code == clear) {
      next = clear + 2;
      width = minCodeSize + 1;
      previous = -1;
      continue;
    }
    if (code == end) return false;
    // A new string: the previous one and one more index.
    auto define = [&](std::uint8_t last) {
      const auto n = static_cast<std::size_t>(next);
      prefix[n] = static_cast<std::uint16_t>(previous);
      suffix[n] = last;
      first[n] = first[static_cast<std::size_t>(previous)];
      length[n] = static_cast<std::uint16_t>(length[static_cast<std::size_t>(previous)] + 1);
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    };
    if (previous < 0) {
      if (code >= clear) return false;
    } else if (code < next) {
      if (next < kMaxCodes) define(first[static_cast<std::size_t>(code)]);
    } else if (code == next && next < kMaxCodes) {
      // The code being defined: the previous string and its own first index.
      define(first[static_cast<std::size_t>(previous)]);
    } else {
      return false;  // a code not defined yet
    }
    // The string is written from its last index back, straight into the picture; what would run
    // past the picture's end is dropped.
    auto c = static_cast<std::size_t>(code);
    const std::size_t n = length[c];
    const std::size_t keep = std::min(n, count - written);
    for (std::size_t skip = n - keep; skip > 0; --skip) c = prefix[c];
    for (std::size_t i = keep; i > 0; --i) {
      out[written + i - 1] = suffix[c];
      c = prefix[c];
    }
    written += keep;
    previous = code;
  }
  return true;
}

// Reads the next image's description and compressed data; nothing is decoded yet.
ImageJob readImage(GifFileType* gif, const FrameControl& control, int canvasWidth, int canvasHeight) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) failDecoding(libraryError(gif));
  ImageJob job;
  job.desc = gif->Image;
  job.desc.ColorMap = nullptr;  // owned by the library, replaced by the next image
  job.delayMs = control.delayMs;
  const ColorMapObject* colours = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
  if (!colours) failDecoding("a frame has no colour table");
  job.desc.Width = std::max(job.desc.Width, 0);
  job.desc.Height = std::max(job.desc.Height, 0);
  // Every row of a frame is decoded, also off the canvas: a frame larger than the whole picture
  // would cost time for pixels nobody sees.
  if (static_cast<std::uint64_t>(job.desc.Width) * static_cast<std::uint64_t>(job.desc.Height) >
      static_cast<std::uint64_t>(canvasWidth) * static_cast<std::uint64_t>(canvasHeight)) {
    failDecoding("a frame is larger than the picture");
  }
  // Each index as the four bytes it draws; indices that draw nothing (transparent, or past the
  // colour table) are marked so that the picture before them stays.
  for (int i = 0; i < 256; ++i) {
    if (i == control.transparent || i >= colours->ColorCount) continue;
    const GifColorType& c = colours->Colors[i];
    const std::uint8_t bytes[4] = {c.Red, c.Green, c.Blue, 255};
    std::memcpy(&job.rgba[static_cast<std::size_t>(i)], bytes, 4);
    job.draws[static_cast<std::size_t>(i)] = true;
  }
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &job.codeSize, &block) == GIF_ERROR) failDecoding(libraryError(gif));
  while (block) {
    job.data.insert(job.data.end(), block + 1, block + 1 + block[0]);
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) failDecoding(libraryError(gif));
  }
  return job;
}

// Draws a decoded image (its indices in the file's row order) over `canvas`.
void drawIndices(const ImageJob& job, const std::vector<std::uint8_t>& indices, RgbaImage& canvas) {
  const GifImageDesc& desc = job.desc;
  const int width = desc.Width;
  // Pixels off the canvas stay undrawn: only the columns inside it are copied.
  const int firstCol = std::max(0, -desc.Left);
  const int endCol = std::min(width, canvas.width - desc.Left);
  if (firstCol >= endCol) return;
  const std::vector<int> rows = rowOrder(desc.Height, desc.Interlace);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int y = desc.Top + rows[r];
    if (y < 0 || y >= canvas.height) continue;
    const std::uint8_t* line = indices.data() + r * static_cast<std::size_t>(width);
    std::uint8_t* out = canvas.at(desc.Left + firstCol, y);
    for (int col = firstCol; col < endCol; ++col, out += 4) {
      const std::uint8_t index = line[col];
      if (job.draws[index]) std::memcpy(out, &job.rgba[index], 4);
    }
  }
}

// Decodes the images' compressed data on several threads while the calling thread draws the
// frames in order as soon as each is ready (and helps decoding while it waits).
class ParallelDecode {
 public:
  explicit ParallelDecode(const std::vector<ImageJob>& jobs)
      : jobs_(jobs), indices_(jobs.size()), state_(jobs.size(), kPending) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned helpers = std::min(cores, 4u) - 1;
    try {
      for (unsigned i = 0; i < std::max(helpers, 1u) && i < jobs.size(); ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Without threads the calling thread decodes everything itself.
    }
  }
  ~ParallelDecode() {
    stop_ = true;
    for (auto& w : workers_) w.join();
  }

  // The indices of image k, decoded; empty optional when its data is damaged.
  std::optional<std::vector<std::uint8_t>> take(std::size_t k) {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (state_[k] != kPending) break;
      }
      if (!decodeOne()) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return state_[k] != kPending; });
        break;
      }
    }
    std::unique_lock lock(mutex_);
    if (state_[k] == kDamaged) return std::nullopt;
    return std::move(indices_[k]);
  }

 private:
  enum State : char { kPending, kDecoded, kDamaged };

  void work() {
    while (!stop_ && decodeOne()) {
    }
  }

  // Decodes the next image nobody has taken; false when there is none.
  bool decodeOne() {
    const std::size_t k = next_.fetch_add(1);
    if (k >= jobs_.size()) return false;
    const ImageJob& job = jobs_[k];
    std::vector<std::uint8_t> out;
    bool ok = false;
    // Nothing may escape a helper thread: a frame that cannot be held counts as damaged.
    try {
      out.resize(static_cast<std::size_t>(job.desc.Width) * static_cast<std::size_t>(job.desc.Height));
      ok = decodeLzw(job.codeSize, job.data, out.data(), out.size());
    } catch (const std::exception&) {
      ok = false;
    }
    {
      std::lock_guard lock(mutex_);
      indices_[k] = std::move(out);
      state_[k] = ok ? kDecoded : kDamaged;
    }
    ready_.notify_all();
    return true;
  }

  const std::vector<ImageJob>& jobs_;
  std::vector<std::vector<std::uint8_t>> indices_;
  std::vector<State> state_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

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

GifAnimation decodeGif(proto::ByteView file, ScreenSize screen, const GifProgressFn& progress, int maxFrames,
                       const GifFirstFrameFn& firstFrame) {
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
  // Every kept frame in one block, faulted in at once rather than page by page as frames arrive.
  std::uint8_t* store = nullptr;
  const std::shared_ptr<void> block = allocatePixelBlock(kept * frameBytes, &store);
  out.frames.reserve(kept);
  out.delaysMs.reserve(kept);

  // First the file is read through, each image's compressed data kept apart; then the images are
  // decoded on several threads while this one draws them in order.
  std::vector<ImageJob> jobs;
  jobs.reserve(kept);
  FrameControl control;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
      // A file cut off between two records still holds every frame before the cut.
      if (gif->Error == D_GIF_ERR_READ_FAILED && !jobs.empty()) break;
      failDecoding(libraryError(gif.get()));
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      control = readExtension(gif.get(), control);
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (static_cast<int>(jobs.size()) >= maxFrames) break;
      // Read before the count is checked, so that a damaged image reports its damage.
      ImageJob job = readImage(gif.get(), control, out.width, out.height);
      // Never more frames than were counted, and so never more than the block holds.
      if (jobs.size() >= kept) break;
      jobs.push_back(std::move(job));
      control = {};
    }
  }
  if (jobs.empty()) fail(kNoValidGifFrames);
  for (const ImageJob& job : jobs) out.delaysMs.push_back(job.delayMs);

  ParallelDecode decoding(jobs);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const std::optional<std::vector<std::uint8_t>> indices = decoding.take(k);
    if (!indices) failDecoding("the image data of frame " + std::to_string(k + 1) + " is damaged");
    drawIndices(jobs[k], *indices, picture);
    std::uint8_t* slot = store + k * frameBytes;
    std::memcpy(slot, picture.pixels.data(), frameBytes);
    out.frames.emplace_back(out.width, out.height, Pixels(block, slot, frameBytes));
    if (progress) progress(static_cast<int>(k + 1), static_cast<int>(jobs.size()));
    if (k == 0 && firstFrame) firstFrame(out);
  }
  return out;
}

}  // namespace quorvex::media
