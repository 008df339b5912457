// Media work timed: a 75-frame 320 x 172 GIF split into composited frames (and those frames
// converted for the screen), and a 60-second mp3 converted into a 16 kHz 16-bit WAV. Prints the
// best and median of several runs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "media_fixtures.h"
#include "services/media/audio_convert.h"
#include "services/media/gif_frames.h"
#include "services/media/screen_gif.h"
#include "services/media/screen_image.h"
#include "util/parallel.h"

namespace {

using namespace quorvex;

// An animation whose frames change: a moving band over a gradient, 256 colours.
std::vector<std::uint8_t> makeGif() {
  const int w = 320, h = 172;
  std::vector<testing::Rgb> palette;
  for (int i = 0; i < 256; ++i) {
    palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
  }
  std::vector<testing::GifFrameSpec> frames;
  for (int f = 0; f < 75; ++f) {
    auto frame = testing::solidFrame(w, h, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool band = ((x + f * 4) / 16) % 4 == 0;
        frame.indices[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(band ? 255 : (x + y + f) % 200);
      }
    }
    frames.push_back(std::move(frame));
  }
  return testing::writeGif(w, h, palette, frames);
}

void report(const char* what, int runs, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-52s best %8.1f ms   median %8.1f ms   (%d runs)\n", what, ms.front(), ms[ms.size() / 2], runs);
}

}  // namespace

int main() {
  const auto gif = makeGif();
  std::printf("GIF: 320x172, 75 frames, %zu bytes\n", gif.size());
  const media::ScreenSize screen{320, 172};
  report("GIF to 75 RGBA frames", 5, [&] {
    const auto animation = media::decodeGif(gif, screen);
    if (animation.frames.size() != 75) std::abort();
  });
  const auto animation = media::decodeGif(gif, screen);
  report("75 frames to RGB 5-6-5 column frames", 5, [&] {
    std::size_t bytes = 0;
    for (const auto& f : animation.frames) bytes += media::toRgb565Frame(f, screen).size();
    if (bytes != 75u * 110080) std::abort();
  });
  report("75 frames to PNG previews", 3, [&] {
    for (const auto& f : animation.frames) media::encodePng(f);
  });
  // What the page waits for between choosing the file and showing it (the core's share): the GIF
  // read up to its first frame, and that frame as PNG for the preview. The other frames are decoded
  // after the answer (stopped here once the first is out).
  struct FirstOut {};
  report("open for the page: to the 1st frame as PNG", 9, [&] {
    try {
      media::decodeGif(gif, screen, {}, media::kMaxGifFrames, [](const media::GifAnimation& first) {
        media::encodePng(first.frames.front());
        throw FirstOut{};
      });
      std::abort();
    } catch (const FirstOut&) {
    }
  });
  // What the timeline then asks for: a thumbnail per frame, on a few threads.
  report("75 thumbnails for the timeline", 5, [&] {
    const int w = media::kThumbnailWidth;
    const media::ScreenSize thumb{w, std::max(1, (animation.height * w + animation.width / 2) / animation.width)};
    forEachIndex(animation.frames.size(), 4, [&](std::size_t i) { media::encodeJpeg(media::scaleImage(animation.frames[i], thumb), 80); });
  });
  // What a send converts: every frame cropped to the screen and turned into its wire form.
  report("75 frames cropped and converted for the screen", 5, [&] {
    std::size_t bytes = 0;
    for (const auto& f : animation.frames) bytes += media::toRgb565Frame(media::cropCentre(f, screen), screen).size();
    if (bytes != 75u * 110080) std::abort();
  });

  const auto mp3Path =
      std::filesystem::temp_directory_path() / ("quorvex-bench-" + std::to_string(::getpid()) + ".mp3");
  testing::writeEncodedTone(mp3Path.string(), "libmp3lame", 44100, 2, 60.0, 440, 0.5);
  std::ifstream in(mp3Path, std::ios::binary);
  const std::vector<std::uint8_t> mp3{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(mp3Path);
  std::printf("mp3: 60 s, 44.1 kHz stereo, %zu bytes\n", mp3.size());
  report("mp3 (60 s) to 16 kHz 16-bit mono WAV", 5, [&] {
    const auto wav = media::convertToKeyboardWav(mp3, 16000, 16, 1);
    if (wav.size() < 44 + 2 * 16000 * 59) std::abort();
  });
  return 0;
}
