// The media operations by name: JSON in, JSON out, failures with the services' texts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "media_fixtures.h"
#include "services/media/audio_convert.h"
#include "services/media/media_operations.h"
#include "util/asio.h"
#include "util/bytes_json.h"
#include "util/errors.h"

namespace quorvex::media {
namespace {

using nlohmann::json;
using testing::solidFrame;

// Checks the media operations as a caller sees them, by looking each one up by name and running
// its coroutine. The fixture fills a registry; its helpers run one operation to the end on a
// private io_context and hand back the JSON or the failure's text. Inputs are small GIF and WAV
// files built in memory and passed as base64, so expected sizes and pixels follow from the numbers
// in the test. The last two tests drive the io_context themselves, because they check which thread
// the work and the callbacks use.
const std::vector<testing::Rgb> kFourColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

class MediaOperations : public ::testing::Test {
 protected:
  MediaOperations() { registerMediaOperations(registry); }

  // Turns the coroutine into a plain blocking call. io.run() returns once the loop has no work
  // left, by which time the completion handler has stored the result or the exception. Arguments
  // and receiver are locals of this method, so they outlive the operation.
  json call(const std::string& name, json args, std::vector<json>* progress = nullptr) {
    const auto* op = registry.find(name);
    if (!op) throw std::logic_error("no operation " + name);
    asio::io_context io;
    json result;
    std::exception_ptr error;
    // The operation gets a callable receiver even when the test passes no vector; updates are then
    // dropped.
    sdk::ProgressFn receiver = [progress](const json& p) {
      if (progress) progress->push_back(p);
    };
    asio::co_spawn(io, op->call(args, receiver), [&](std::exception_ptr e, json value) {
      error = e;
      result = std::move(value);
    });
    io.run();
    // Rethrown here, outside the loop, so the test sees the operation's own exception type and
    // text.
    if (error) std::rethrow_exception(error);
    return result;
  }

  // An unknown operation name also ends up here as text, so a mistyped name shows up as a mismatch
  // and not as a crash.
  std::string failureOf(const std::string& name, json args) {
    try {
      call(name, std::move(args));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "succeeded";
  }

  sdk::OperationRegistry registry;
};

// Frame specs refer to kFourColours by index: 0 black, 1 red, 2 green, 3 blue.
std::string gifBase64(int w, int h, const std::vector<testing::GifFrameSpec>& frames) {
  return base64Encode(testing::writeGif(w, h, kFourColours, frames));
}

TEST_F(MediaOperations, ParseGifFramesGivesSizesAndPngPreviewsWithProgress) {
  std::vector<json> progress;
  const json r = call("parseGifFrames",
                      json::array({{{"data", gifBase64(240, 135, {solidFrame(240, 135, 1), solidFrame(240, 135, 2)})},
                                    {"displayerType", 1}}}),
                      &progress);
  EXPECT_EQ(r["gifWidth"], 240);
  EXPECT_EQ(r["gifHeight"], 135);
  ASSERT_EQ(r["frames"].size(), 2u);
  const proto::Bytes png = base64Decode(r["frames"][1]["png"].get<std::string>());
  ASSERT_GT(png.size(), 8u);
  // A PNG file starts with the byte 0x89 followed by the letters PNG, hence bytes 1 to 3.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  // Comparing the whole vector fixes the number and the order of the updates: one per frame,
  // counting from 1.
  EXPECT_EQ(progress, (std::vector<json>{{{"framesDone", 1}}, {{"framesDone", 2}}}));
}

TEST_F(MediaOperations, FailuresCarryTheServicesTexts) {
  EXPECT_EQ(failureOf("parseGifFrames", json::array({{{"data", gifBase64(200, 135, {solidFrame(200, 135, 1)})},
                                                      {"displayerType", 1}}})),
            "GIF resolution does not meet requirements. Width should be 240px, height should be 135px. Current "
            "resolution: 200\u00d7135");
  // This GIF has no frames either, yet the failure expected is the one about the unknown screen
  // model.
  EXPECT_EQ(failureOf("parseGifFrames", json::array({{{"data", gifBase64(240, 135, {})}, {"displayerType", 9}}})),
            "No screen size is known for screen model 9");
  // 11 << 20 is 11534336 bytes, above the 10485760 of 10 MB.
  EXPECT_EQ(failureOf("validateAudioFile", json::array({{{"size", 11 << 20}, {"name", "a.wav"}}})),
            "文件大小超过限制: 10MB");
  EXPECT_EQ(failureOf("validateAudioFile", json::array({{{"size", 10}, {"type", "image/png"}, {"name", "a.png"}}})),
            "不支持的文件格式");
  // A known audio type is enough here; the name may be absent.
  EXPECT_EQ(call("validateAudioFile", json::array({{{"size", 10}, {"type", "audio/mpeg"}}})), true);
}

TEST_F(MediaOperations, PrepareScreenFramesCutsAndConvertsTheFramesToSend) {
  // Three frames on model 1 with one slot, from frame 2; every frame cut around its centre.
  std::vector<testing::GifFrameSpec> frames = {solidFrame(250, 140, 1), solidFrame(250, 140, 2), solidFrame(250, 140, 3)};
  for (auto& f : frames) {
    // Indices are stored row by row, so y * 250 is the first pixel of row y. The factor has to
    // match the width given to solidFrame.
    for (int y = 0; y < 140; ++y) f.indices[static_cast<std::size_t>(y * 250)] = 0;  // a black first column
  }
  const json r = call("prepareScreenFrames", json::array({{{"data", gifBase64(250, 140, frames)},
                                                           {"displayerType", 1},
                                                           {"gifNum", 1},
                                                           {"start", 1},
                                                           {"crop", "center"}}}));
  // start counts from 0: 1 skips the red frame and leaves green and blue, so two frames are
  // returned.
  EXPECT_EQ(r["first"], 1);
  EXPECT_EQ(r["frameCount"], 2);
  // 240 x 135 pixels at two bytes each give 64800.
  EXPECT_EQ(r["frameSize"], 64800);
  EXPECT_EQ(r["maxFrames"], 128);
  ASSERT_EQ(r["frames"].size(), 2u);
  const proto::Bytes first = base64Decode(r["frames"][0].get<std::string>());
  ASSERT_EQ(first.size(), 64800u);
  // Pure green in RGB565 is 0x07E0, sent high byte first. Centring 240 columns in 250 drops five
  // on each side, so the black column 0 is gone; without the crop both bytes would be 0.
  EXPECT_EQ(first[0], 0x07);  // green, not the black column the crop left out
  EXPECT_EQ(first[1], 0xE0);
}

TEST_F(MediaOperations, CropGifFramesGivesOneBoxAsPngOrEveryCentreAsJpeg) {
  const std::string gif = gifBase64(250, 140, {solidFrame(250, 140, 1), solidFrame(250, 140, 2)});
  // 10 + 240 = 250 and 5 + 135 = 140, so this box touches the right and bottom edges and is the
  // furthest one that still fits.
  const json box = call("cropGifFrames", json::array({{{"data", gif}, {"displayerType", 1}, {"index", 1},
                                                       {"left", 10}, {"top", 5}}}));
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0]["index"], 1);
  const proto::Bytes png = base64Decode(box[0]["png"].get<std::string>());
  ASSERT_GT(png.size(), 24u);
  // After the 8-byte signature come the chunk's length and type, 4 bytes each, so the width starts
  // at byte 16 and the height at 20, both big-endian. The size check above keeps these reads
  // inside the data.
  EXPECT_EQ((png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]), 240);  // IHDR width
  EXPECT_EQ((png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23]), 135);  // IHDR height

  // Without an index every frame is cut around its centre and returned as JPEG, which begins with
  // FF D8.
  const json all = call("cropGifFrames", json::array({{{"data", gif}, {"displayerType", 1}}}));
  ASSERT_EQ(all.size(), 2u);
  const proto::Bytes jpeg = base64Decode(all[1]["jpeg"].get<std::string>());
  ASSERT_GT(jpeg.size(), 2u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);

  // One column further than the box above: 11 + 240 = 251 exceeds the width of 250.
  EXPECT_EQ(failureOf("cropGifFrames", json::array({{{"data", gif}, {"displayerType", 1}, {"index", 0}, {"left", 11},
                                                     {"top", 0}}})),
            "The crop box 240x135 at 11,0 does not fit in the 250x140 picture");
}

TEST_F(MediaOperations, ConvertToKeyboardWavReturnsTheFile) {
  const auto input = testing::writeWav16(8000, 1, testing::sineSamples(8000, 1, 0.1, 440, 0.5));
  const json r = call("convertToKeyboardWav", json::array({{{"data", base64Encode(input)}, {"sampleRate", 16000},
                                                            {"sampleDepth", 8}}}));
  const proto::Bytes wav = base64Decode(r.get<std::string>());
  const WavHeader h = readWavHeader(wav);
  EXPECT_TRUE(h.valid);
  EXPECT_EQ(h.bitsPerSample, 8);
  // 0.1 s at 8000 Hz is 800 mono samples; at 16000 Hz they become 1600, one byte each at 8 bits.
  EXPECT_EQ(h.dataSize, 1600u);
}

TEST_F(MediaOperations, ConversionRunsOffTheCallersLoopWhichKeepsServing) {
  // 50 s of 44.1 kHz stereo (8.8 MB): long enough to convert that a busy loop would notice.
  const auto input = testing::writeWav16(44100, 2, testing::sineSamples(44100, 2, 50, 440, 0.5));
  const auto* op = registry.find("convertToKeyboardWav");
  ASSERT_NE(op, nullptr);
  asio::io_context io;
  // io.run() is called on this thread below, so the test's own thread is the loop's thread.
  const auto loopThread = std::this_thread::get_id();
  bool done = false;
  std::exception_ptr error;
  asio::co_spawn(io,
                 op->call(json::array({{{"data", base64Encode(input)}, {"sampleRate", 16000}, {"sampleDepth", 16}}}), {}),
                 [&](std::exception_ptr e, json) {
                   error = e;
                   done = true;
                   EXPECT_EQ(std::this_thread::get_id(), loopThread) << "the result comes back on the caller's loop";
                 });
  // Other work of the loop, meanwhile: it keeps running until the conversion ends.
  int turns = 0;
  // Each turn posts itself again, which keeps the loop supplied with work; the check of done is
  // what lets io.run() return.
  std::function<void()> turn = [&] {
    if (done) return;
    ++turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    asio::post(io, turn);
  };
  asio::post(io, turn);
  io.run();
  ASSERT_FALSE(error);
  EXPECT_TRUE(done);
  // If the conversion blocked the loop, the turns could not pile up while it ran. The bound is low
  // so that a fast machine still passes.
  EXPECT_GE(turns, 5);
}

TEST_F(MediaOperations, ProgressComesBackOnTheCallersLoop) {
  const std::string gif = gifBase64(240, 135, {solidFrame(240, 135, 1), solidFrame(240, 135, 2)});
  const auto loopThread = std::this_thread::get_id();
  // Filled without a lock, which holds only as long as the callbacks stay on the loop's thread,
  // the very thing checked below.
  std::vector<std::thread::id> threads;
  const auto* op = registry.find("parseGifFrames");
  asio::io_context io;
  asio::co_spawn(io,
                 op->call(json::array({{{"data", gif}, {"displayerType", 1}}}),
                          [&](const json&) { threads.push_back(std::this_thread::get_id()); }),
                 [](std::exception_ptr, json) {});
  io.run();
  // The completion handler ignores errors, so a failed operation would be noticed here, by the
  // missing updates.
  ASSERT_EQ(threads.size(), 2u);
  for (const auto& t : threads) EXPECT_EQ(t, loopThread);
}

}  // namespace
}  // namespace quorvex::media
