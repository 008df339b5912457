// GIF files split into composited frames, the screen model table, crops and the frame format.
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>

#include "media_fixtures.h"
#include "services/media/gif_frames.h"
#include "services/media/screen_image.h"
#include "services/media/screen_model.h"
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::media {
namespace {

using testing::GifFrameSpec;
using testing::Rgb;
using testing::solidFrame;
using testing::writeGif;

// Builds GIF files in memory, decodes them and checks the outcome, from size limits to the bytes
// of a screen frame. Refusals are compared as text and cover canvas size, frame count, decoded
// memory and damaged data; accepted files are checked pixel by pixel for compositing, interlacing
// and exact index recovery. Separate tests cover how many frames a screen model takes, and the
// cropping, stretching and RGB565, PNG and JPEG output of single pictures. Frames name colours by
// their position in this palette: 0 black, 1 red, 2 green, 3 blue.
const std::vector<Rgb> kPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
constexpr ScreenSize kModel0{320, 172};
constexpr ScreenSize kModel1{240, 135};
constexpr ScreenSize kModel2{296, 240};

// Turns the outcome into text so that success and refusal compare in one EXPECT_EQ. Only
// DeviceError is caught; another exception type escapes and fails the test.
std::string failureOf(proto::ByteView file, ScreenSize screen) {
  try {
    decodeGif(file, screen);
  } catch (const DeviceError& e) {
    return e.what();
  }
  return "decoded";
}

// Copies the four RGBA bytes into an array, which compares by value; x and y must lie inside the
// image.
std::array<std::uint8_t, 4> pixel(const RgbaImage& image, int x, int y) {
  const auto* p = image.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

constexpr std::array<std::uint8_t, 4> kRed = {255, 0, 0, 255};
constexpr std::array<std::uint8_t, 4> kGreen = {0, 255, 0, 255};
constexpr std::array<std::uint8_t, 4> kBlue = {0, 0, 255, 255};
// Alpha 0 tells canvas that no frame has drawn on from opaque black, {0, 0, 0, 255}.
constexpr std::array<std::uint8_t, 4> kClear = {0, 0, 0, 0};

struct SizeCase {
  int width;
  int height;
  ScreenSize screen;
  bool accepted;
};

TEST(GifFrames, SizesAreCheckedAgainstTheScreenAndTheLargeLimit) {
  // A picture must be at least as large as the screen in both directions, and is refused when both
  // sides exceed 600: 700x500 and 601x600 pass, 601x601 does not.
  const SizeCase cases[] = {
      {320, 172, kModel0, true},  {319, 172, kModel0, false}, {320, 171, kModel0, false},
      {700, 700, kModel2, false}, {700, 500, kModel2, true},  {601, 601, kModel2, false},
      {601, 600, kModel2, true},  {400, 300, kModel1, true},
  };
  for (const auto& c : cases) {
    const auto file = writeGif(c.width, c.height, kPalette, {solidFrame(c.width, c.height, 1)});
    const std::string result = failureOf(file, c.screen);
    if (c.accepted) {
      EXPECT_EQ(result, "decoded") << c.width << "x" << c.height;
    } else {
      EXPECT_EQ(result, gifResolutionError(c.screen, c.width, c.height)) << c.width << "x" << c.height;
    }
  }
}

// A one-pixel frame keeps the file small however large the canvas is, so the limits can be tested
// with little data.
GifFrameSpec dot(int left, int top, std::uint8_t index) {
  GifFrameSpec f;
  f.left = left;
  f.top = top;
  f.width = 1;
  f.height = 1;
  f.indices = {index};
  return f;
}

TEST(GifFrames, AHugeCanvasIsRefusedBeforeAnythingIsDecoded) {
  // A few hundred bytes describing a 65535 x 600 picture (157 MB per decoded frame).
  const auto file = writeGif(65535, 600, kPalette, {dot(0, 0, 1), dot(1, 0, 2)});
  ASSERT_LT(file.size(), 1024u);
  const auto start = std::chrono::steady_clock::now();
  // Only the width is above 600 here, so the rule against two large sides does not apply; a
  // separate limit per side refuses it. The next two calls place that limit: 4097 is refused and
  // 4096 decodes.
  EXPECT_EQ(failureOf(file, kModel0), gifResolutionError(kModel0, 65535, 600));
  EXPECT_EQ(failureOf(writeGif(320, 4097, kPalette, {dot(0, 0, 1)}), kModel0), gifResolutionError(kModel0, 320, 4097));
  EXPECT_EQ(failureOf(writeGif(4096, 172, kPalette, {dot(0, 0, 1)}), kModel0), "decoded");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(GifFrames, FramesAreCountedBeforeAnyIsDecoded) {
  std::vector<GifFrameSpec> frames;
  // The modulo keeps each dot inside the 320-pixel width, so the number of frames is what gets the
  // file refused.
  for (int i = 0; i < 9000; ++i) frames.push_back(dot(i % 320, 0, 1));
  const auto many = writeGif(320, 172, kPalette, frames);
  const auto start = std::chrono::steady_clock::now();
  // 9000 frames of 320 x 172 x 4 bytes are nearly 2 GB, which is also over the memory budget; this
  // text shows that the count is checked first.
  EXPECT_EQ(failureOf(many, kModel0), "Failed to parse GIF: the animation has more than 1024 frames");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  // 200 frames of 600 x 600 exceed the decoded budget; the first 75 (what one slot takes) fit.
  frames.resize(200);
  // 200 frames x 600 x 600 x 4 bytes are 288,000,000 bytes, above 256 MiB (268,435,456), while 200
  // stays below the limit of 1024 frames. With 75 frames it is 108,000,000, so the budget must be
  // worked out after the caller's frame limit is applied.
  const auto large = writeGif(600, 600, kPalette, frames);
  EXPECT_EQ(failureOf(large, kModel0), "Failed to parse GIF: the animation takes more than 256 MiB once decoded");
  EXPECT_EQ(decodeGif(large, kModel0, {}, 75).frames.size(), 75u);
}

TEST(GifFrames, AFrameLargerThanThePictureIsRefused) {
  const auto file = writeGif(320, 172, kPalette, {solidFrame(320, 172, 1), solidFrame(400, 200, 2)});
  EXPECT_EQ(failureOf(file, kModel0), "Failed to parse GIF: a frame is larger than the picture");
}

TEST(GifFrames, ResolutionTextNamesTheScreenAndTheGifSizes) {
  const auto file = writeGif(319, 172, kPalette, {solidFrame(319, 172, 1)});
  // The sentence is spelled out here because the size tests compare with gifResolutionError itself
  // and would not notice a change of wording.
  EXPECT_EQ(failureOf(file, kModel0),
            "GIF resolution does not meet requirements. Width should be 320px, height should be 172px. "
            "Current resolution: 319\u00d7172");
}

TEST(GifFrames, FramesAreCompositedOverThePictureSoFarWithoutDisposal) {
  const int w = 320, h = 172;
  GifFrameSpec first = solidFrame(w, h, 1);
  first.disposal = DISPOSE_BACKGROUND;  // ignored: the next frame still draws over red
  // Each index of this frame is the transparent one, so it draws nothing. If the first frame's
  // disposal were obeyed, the second picture would be a cleared canvas instead of red.
  GifFrameSpec empty = solidFrame(w, h, 0);
  empty.transparent = 0;
  // The patch covers x 10 to 13 and y 20 to 22: green at its first pixel, a transparent hole at
  // the second, blue elsewhere. (13, 22) is its last pixel and (14, 22) lies just outside.
  GifFrameSpec patch = solidFrame(4, 3, 3);
  patch.left = 10;
  patch.top = 20;
  patch.indices[0] = 2;
  patch.indices[1] = 0;
  patch.transparent = 0;
  const auto animation = decodeGif(writeGif(w, h, kPalette, {first, empty, patch}), kModel0);

  ASSERT_EQ(animation.frames.size(), 3u);
  EXPECT_EQ(animation.width, w);
  EXPECT_EQ(animation.height, h);
  EXPECT_EQ(animation.delaysMs, (std::vector<int>{100, 100, 100}));
  EXPECT_EQ(animation.frames[1], animation.frames[0]) << "a fully transparent frame repeats the picture";
  const RgbaImage& third = animation.frames[2];
  EXPECT_EQ(pixel(third, 10, 20), kGreen);
  EXPECT_EQ(pixel(third, 11, 20), kRed) << "a transparent pixel keeps the picture under it";
  EXPECT_EQ(pixel(third, 12, 20), kBlue);
  EXPECT_EQ(pixel(third, 13, 22), kBlue);
  EXPECT_EQ(pixel(third, 14, 22), kRed);
  EXPECT_EQ(pixel(third, 0, 0), kRed);
}

TEST(GifFrames, UncoveredAreasOfTheFirstFrameAreTransparent) {
  GifFrameSpec small = solidFrame(2, 2, 3);
  // A 2 x 2 frame at (318, 170) ends exactly in the bottom right corner, (319, 171).
  small.left = 318;
  small.top = 170;
  const auto animation = decodeGif(writeGif(320, 172, kPalette, {small}), kModel0);
  ASSERT_EQ(animation.frames.size(), 1u);
  EXPECT_EQ(pixel(animation.frames[0], 0, 0), kClear);
  EXPECT_EQ(pixel(animation.frames[0], 319, 171), kBlue);
}

TEST(GifFrames, InterlacedRowsLandWhereTheyBelong) {
  const int w = 320, h = 172;
  GifFrameSpec frame = solidFrame(w, h, 1);
  frame.interlace = true;
  // Indices are given in picture order, with row y in colour y % 4. An interlaced file stores rows
  // 0, 8, 16 and so on first, so a decoder that ignored the flag would put row 8 (colour 0) where
  // row 1 (colour 1) belongs.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) frame.indices[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(y % 4);
  }
  const auto animation = decodeGif(writeGif(w, h, kPalette, {frame}), kModel0);
  for (int y : {0, 1, 2, 3, 5, 8, 13, 171}) {
    const auto& c = kPalette[static_cast<std::size_t>(y % 4)];
    EXPECT_EQ(pixel(animation.frames[0], 7, y), (std::array<std::uint8_t, 4>{c[0], c[1], c[2], 255})) << "row " << y;
  }
}

TEST(GifFrames, BrokenFilesFailWithTheParseTextAndAreLogged) {
  std::vector<std::string> logs;
  // The sink captures the local vector by reference, so the previous sink has to be back in place
  // before the test can return. That is why it is restored ahead of ASSERT_EQ, which leaves the
  // function on failure.
  const auto previous = setLogSink([&](std::string_view l) { logs.emplace_back(l); });
  const auto good = writeGif(320, 172, kPalette, {solidFrame(320, 172, 1), solidFrame(320, 172, 2)});
  const proto::Bytes notGif = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'};
  const proto::Bytes cutInFirstFrame(good.begin(), good.begin() + 40);
  const auto noFrames = writeGif(320, 172, kPalette, {});

  // The failureOf in the message runs only if the check fails, so a passing run logs once for each
  // of the three files.
  EXPECT_EQ(failureOf(notGif, kModel0).rfind("Failed to parse GIF: ", 0), 0u) << failureOf(notGif, kModel0);
  EXPECT_EQ(failureOf(cutInFirstFrame, kModel0).rfind("Failed to parse GIF: ", 0), 0u);
  EXPECT_EQ(failureOf(noFrames, kModel0), "No valid GIF frames detected");
  setLogSink(previous);
  ASSERT_EQ(logs.size(), 3u);
  // The log line carries the parse prefix although the thrown text for a file without frames does
  // not.
  EXPECT_EQ(logs[2], "Failed to parse GIF: No valid GIF frames detected");
}

TEST(GifFrames, AFileCutAfterWholeFramesKeepsThoseFrames) {
  const auto one = writeGif(320, 172, kPalette, {solidFrame(320, 172, 1)});
  const proto::Bytes noTrailer(one.begin(), one.end() - 1);  // the trailer byte 0x3B is missing
  // Confirms that the byte cut off above was the trailer and not part of the image data.
  ASSERT_EQ(one.back(), 0x3B);
  EXPECT_EQ(decodeGif(noTrailer, kModel0).frames.size(), 1u);
}

TEST(GifFrames, ProgressCountsTheFrames) {
  std::vector<int> seen;
  std::vector<int> totals;
  const auto file = writeGif(320, 172, kPalette, {solidFrame(320, 172, 1), solidFrame(320, 172, 2), solidFrame(320, 172, 3)});
  // The callback runs once per decoded frame, with a count that starts at 1 and a total known from
  // the first call.
  decodeGif(file, kModel0, [&](int done, int total) {
    seen.push_back(done);
    totals.push_back(total);
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(totals, (std::vector<int>{3, 3, 3}));
  // With a frame limit the total is what will be decoded.
  totals.clear();
  decodeGif(file, kModel0, [&](int, int total) { totals.push_back(total); }, 2);
  EXPECT_EQ(totals, (std::vector<int>{2, 2}));
}

struct RangeCase {
  int displayerType;
  int gifNum;
  int start;  // 0-based
  int frames;
  int expectedCount;
};

TEST(ScreenModel, FramesToSendRunFromTheStartUpToTheLimitAndTheLastFrame) {
  // The count is the smaller of the model's limit and the frames left from the start: 100 - 69 =
  // 31 is under 75, while a start of 0 gives 75. Two slots halve the limit, rounding down (75 to
  // 37). Model 7 and a slot count of 3 both get 20.
  const RangeCase cases[] = {
      {0, 1, 69, 100, 31}, {0, 1, 0, 100, 75}, {0, 2, 0, 100, 37}, {1, 1, 0, 200, 128}, {1, 2, 10, 200, 64},
      {2, 1, 0, 100, 58},  {2, 2, 0, 100, 29}, {7, 1, 0, 100, 20}, {0, 3, 0, 100, 20},  {0, 1, 99, 100, 1},
      {0, 1, 100, 100, 0},
  };
  for (const auto& c : cases) {
    const auto range = framesToSend(c.start, c.frames, frameLimit(c.displayerType, c.gifNum));
    EXPECT_EQ(range.count, c.expectedCount) << "model " << c.displayerType << " slots " << c.gifNum << " start " << c.start;
    // The start is handed back unchanged, even when it is past the last frame and the count is 0.
    EXPECT_EQ(range.first, c.start);
  }
  EXPECT_EQ(screenSize(1), kModel1);
  // Two bytes per pixel: 240 x 135 x 2 = 64,800, and 320 x 172 x 2 = 110,080 for model 0.
  EXPECT_EQ(screenSize(1)->frameBytes(), 64800u);
  EXPECT_EQ(screenSize(0)->frameBytes(), 110080u);
  EXPECT_FALSE(screenSize(3).has_value());
}

// Each pixel records its own position, so a crop shows where it was taken from. Red keeps only the
// low byte of x and repeats after 256 columns.
RgbaImage pattern(int w, int h) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto* p = image.at(x, y);
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return image;
}

TEST(ScreenImage, FramesAreRgb565HighByteFirstColumnByColumn) {
  RgbaImage image(2, 3);
  const std::array<std::uint8_t, 4> colours[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                                  {8, 4, 8, 255},   {255, 255, 255, 0}, {0, 0, 0, 0}};
  // The picture is filled row by row while the frame is read column by column, so a mix-up of the
  // two orders changes the result. 8/4/8 has the lowest kept bit of each channel set: 0x0800 +
  // 0x0020 + 0x0001 = 0x0821.
  for (int i = 0; i < 6; ++i) std::copy_n(colours[i].data(), 4, image.at(i % 2, i / 2));
  // Pixels as (x, y): (0,0) red, (1,0) green, (0,1) blue, (1,1) 8/4/8, (0,2) transparent white,
  // (1,2) untouched canvas. Column 0 first, top to bottom; alpha is ignored.
  const proto::Bytes expected = {0xF8, 0x00, 0x00, 0x1F, 0xFF, 0xFF, 0x07, 0xE0, 0x08, 0x21, 0x00, 0x00};
  EXPECT_EQ(toRgb565Frame(image, {2, 3}), expected);
}

TEST(ScreenImage, PicturesAreStretchedToTheScreenSize) {
  RgbaImage image(400, 300);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      std::uint8_t* p = image.at(x, y);
      // The colour edge at x = 200 of 400 falls exactly on column 120 of 240, so columns 119 and
      // 120 must be pure red and pure blue.
      p[0] = x < 200 ? 255 : 0;
      p[2] = x < 200 ? 0 : 255;
      p[3] = 255;
    }
  }
  const proto::Bytes frame = toRgb565Frame(image, kModel1);
  ASSERT_EQ(frame.size(), 64800u);
  // Columns follow one another, 135 pixels each, so pixel (x, y) is number x * 135 + y; (120, 0)
  // starts at byte 32,400.
  const auto at = [&](int x, int y) { return (frame[2 * (x * 135 + y)] << 8) | frame[2 * (x * 135 + y) + 1]; };
  EXPECT_EQ(at(0, 0), 0xF800);
  EXPECT_EQ(at(119, 134), 0xF800);
  EXPECT_EQ(at(120, 0), 0x001F);
  EXPECT_EQ(at(239, 134), 0x001F);
}

TEST(ScreenImage, CropsTakeTheBoxOrTheCentre) {
  const RgbaImage image = pattern(325, 176);
  // The source is 5 wider and 4 higher than the screen, so (5, 4) is the last corner that fits; x
  // = 6 would need column 325, one past the end. The centred crop starts at half the surplus,
  // rounded down: (2, 2).
  const RgbaImage box = cropImage(image, 5, 4, kModel0);
  EXPECT_EQ(box.width, 320);
  EXPECT_EQ(box.height, 172);
  EXPECT_EQ(pixel(box, 0, 0), (std::array<std::uint8_t, 4>{5, 4, 7, 255}));
  EXPECT_EQ(pixel(box, 319, 171), (std::array<std::uint8_t, 4>{68, 175, 7, 255}));  // 324 & 0xFF
  const RgbaImage centre = cropCentre(image, kModel0);
  EXPECT_EQ(pixel(centre, 0, 0), (std::array<std::uint8_t, 4>{2, 2, 7, 255}));
  EXPECT_THROW(cropImage(image, 6, 0, kModel0), DeviceError);
  EXPECT_THROW(cropImage(image, 0, -1, kModel0), DeviceError);
}

TEST(ScreenImage, PngRoundTripsAndJpegIsAJpegFile) {
  const RgbaImage image = pattern(30, 20);
  const proto::Bytes png = encodePng(image);
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&read, png.data(), png.size()));
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  read.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(read.width, 30u);
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(image.pixels.begin(), image.pixels.end()));

  // JPEG is lossy, so the pixels are not compared; only the start marker FF D8 and the end marker
  // FF D9 are checked.
  const proto::Bytes jpeg = encodeJpeg(image);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg.back(), 0xD9);
}


// The frames' compressed data is decoded by the project's own decoder: every index of a picture
// full of changing indices (which fills the code table and makes the encoder start it again) comes
// back, for colour tables of 2, 16 and 256 entries, interlaced or not.
TEST(GifFrames, EveryIndexComesBackWhateverTheTableSize) {
  struct Case {
    int colours;
    bool interlace;
  };
  for (const Case c : {Case{2, false}, Case{16, true}, Case{256, false}, Case{256, true}}) {
    std::vector<Rgb> palette;
    for (int i = 0; i < c.colours; ++i) {
      // Red differs for each entry, so no two indices share a colour and a wrongly decoded index
      // cannot pass as the right one.
      palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)});
    }
    GifFrameSpec frame = solidFrame(320, 172, 0);
    frame.interlace = c.interlace;
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // About one pixel in four takes a pseudo-random index; the others take their position divided
    // by 7, which gives runs of seven equal indices.
    for (auto& index : frame.indices) {
      seed = seed * 1103515245u + 12345u;
      // Runs of repeated indices among noise, so that strings of every length occur.
      index = static_cast<std::uint8_t>(((seed >> 16) % 4 == 0 ? (seed >> 8) : (&index - frame.indices.data()) / 7) %
                                        static_cast<std::uint32_t>(c.colours));
    }
    const auto animation = decodeGif(writeGif(320, 172, palette, {frame, frame}), kModel0);
    ASSERT_EQ(animation.frames.size(), 2u);
    // Mismatches are counted so that a broken decoder reports one number, not up to 55,040
    // separate failures.
    int wrong = 0;
    for (int y = 0; y < 172; ++y) {
      for (int x = 0; x < 320; ++x) {
        const Rgb& expected = palette[frame.indices[static_cast<std::size_t>(y * 320 + x)]];
        const auto got = pixel(animation.frames[1], x, y);
        wrong += got != std::array<std::uint8_t, 4>{expected[0], expected[1], expected[2], 255};
      }
    }
    EXPECT_EQ(wrong, 0) << c.colours << " colours, interlace " << c.interlace;
  }
}

// A GIF of one 320 x 172 image whose compressed data is `lzw` (minimum code size 2).
std::vector<std::uint8_t> handMadeGif(const std::vector<std::uint8_t>& lzw) {
  // The size is stored low byte first: 64 + 1 * 256 = 320. 0xF1 announces a global colour table,
  // and its low three bits (1) give 2^(1+1) = 4 entries, which the loop below must match.
  std::vector<std::uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 64, 1, 172, 0, 0xF1, 0, 0};
  for (int i = 0; i < 4; ++i) f.insert(f.end(), {static_cast<std::uint8_t>(i * 60), 0, 0});
  // The image descriptor repeats the full picture size, followed by the minimum code size and one
  // data block. The block length is a single byte, so `lzw` may hold at most 255 bytes.
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, 64, 1, 172, 0, 0, 2, static_cast<std::uint8_t>(lzw.size())});
  f.insert(f.end(), lzw.begin(), lzw.end());
  // The zero ends the image data and 0x3B ends the file, so the container is complete and only the
  // compressed data can be at fault.
  f.insert(f.end(), {0, 0x3B});
  return f;
}

TEST(GifFrames, DamagedImageDataIsRefused) {
  // Frames are numbered from 1 in this text. Data that stops early counts as damage too: all
  // 55,040 pixels have to be produced.
  const std::string damaged = "Failed to parse GIF: the image data of frame 1 is damaged";
  // Codes of 3 bits from the lowest bit up: clear (4), then 7, which is not defined yet.
  EXPECT_EQ(failureOf(handMadeGif({0x3C}), kModel0), damaged);
  // Clear, index 1, end of data: the picture's other 55,039 pixels never come.
  EXPECT_EQ(failureOf(handMadeGif({0x4C, 0x01}), kModel0), damaged);
  // One byte of data: two pixels, then nothing.
  EXPECT_EQ(failureOf(handMadeGif({0x00}), kModel0), damaged);
}

}  // namespace
}  // namespace quorvex::media
