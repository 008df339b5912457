// A GIF opened once and sent by handle: what the keyboard's screen then stores is exactly the
// chosen frames, cropped and converted; limits, refusals, cancelling and the kept animations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/sdk/displayer_controller.h"
#include "ops_fixture.h"
#include "media_fixtures.h"
#include "services/media/gif_frames.h"
#include "services/media/media_operations.h"
#include "services/media/screen_gif.h"
#include "services/media/screen_image.h"
#include "services/media/screen_model.h"
#include "sim/displayer_firmware.h"
#include "util/bytes_json.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;

// Four 300 x 200 frames (the "screen" model shows 240 x 135), each with its own colours and delay.
std::vector<std::uint8_t> fourFrameGif() {
  std::vector<Rgb> palette;
  // The casts keep the low eight bits, so the green value wraps: entry 100 has 300, stored as 44.
  for (int i = 0; i < 256; ++i) palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i)});
  std::vector<GifFrameSpec> frames;
  for (int f = 0; f < 4; ++f) {
    GifFrameSpec frame = solidFrame(300, 200, 0);
    for (int y = 0; y < 200; ++y) {
      // Bands 7 pixels wide and 5 high, moved on by 40 palette entries per frame: the top left
      // pixel has index 0, 40, 80 and 120 in the four frames. A frame taken from the wrong place
      // therefore has other pixels.
      for (int x = 0; x < 300; ++x) frame.indices[static_cast<std::size_t>(y * 300 + x)] = static_cast<std::uint8_t>((x / 7 + y / 5 + f * 40) % 256);
    }
    // GIF delays count hundredths of a second, so 5, 10, 15 and 20 are the 50 to 200 ms the open
    // reports.
    frame.delayCs = 5 * (f + 1);
    frames.push_back(std::move(frame));
  }
  return writeGif(300, 200, palette, frames);
}

// Runs the media operations by name through a registry, with one JSON record as argument, against
// the simulated keyboard. Tests look at the answers, the progress records and what the keyboard
// received or stored.
class ScreenGif : public OpsFixture {
 protected:
  ScreenGif() : OpsFixture("screen") {}

  void SetUp() override {
    OpsFixture::SetUp();
    media::registerMediaOperations(registry, &sdk->displayerController);
    file = fourFrameGif();
  }

  // Runs the operation to its end and returns its answer; a failure leaves as an exception.
  // Without a progress list an empty callback is passed. The name has to be registered, as the
  // result of find is used unchecked.
  json call(const std::string& name, json record, std::vector<json>* progress = nullptr,
            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    sdk::ProgressFn onProgress;
    if (progress) onProgress = [progress](const json& p) { progress->push_back(p); };
    return run(registry.find(name)->call(json::array({std::move(record)}), onProgress), limit);
  }
  // Turns a failure into its text so that tests can compare the words. A call that goes through
  // gives "(succeeded)", which keeps a missing refusal from passing unnoticed.
  std::string failure(const std::string& name, json record) {
    try {
      call(name, std::move(record));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(succeeded)";
  }
  std::string open() {
    return call("openScreenGif", {{"data", base64Encode(file)}, {"displayerType", 1}, {"gifNum", 2}})["handle"];
  }
  // Counts only the reports of group 12 with sub-command 2 or 3, so other traffic to the keyboard
  // does not disturb the checks on a transfer.
  int screenReports() const {
    int n = 0;
    for (const auto& r : kb->received()) n += r[0] == 12 && (r[1] == 2 || r[1] == 3);
    return n;
  }
  // Fills a frame with 0xFF up to the next multiple of 4096, as the slot's flash holds it. A frame
  // of 64,800 bytes grows by 736 to 65,536; one that already fits exactly is left as it is.
  static proto::Bytes padded(proto::Bytes f) {
    f.resize((f.size() + 4095) / 4096 * 4096, 0xFF);
    return f;
  }

  sdk::OperationRegistry registry;
  std::vector<std::uint8_t> file;
};

TEST_F(ScreenGif, OpenReportsTheAnimationAndThumbnailsFollow) {
  std::vector<json> progress;
  const json opened = call("openScreenGif", {{"data", base64Encode(file)}, {"displayerType", 1}, {"gifNum", 2}}, &progress);
  EXPECT_EQ(opened["gifWidth"], 300);
  EXPECT_EQ(opened["gifHeight"], 200);
  EXPECT_EQ(opened["frameCount"], 4);
  EXPECT_EQ(opened["delaysMs"], json({50, 100, 150, 200}));
  EXPECT_EQ(opened["screen"], json({{"width", 240}, {"height", 135}}));
  EXPECT_EQ(opened["maxFrames"], media::frameLimit(1, 2));
  EXPECT_FALSE(opened.contains("thumbs")) << "the answer waits for no thumbnail";
  const proto::Bytes first = base64Decode(opened["firstPng"].get<std::string>());
  ASSERT_GT(first.size(), 4u);
  // The signature's letters follow a first byte that is not text, hence the comparison from the
  // second byte on.
  EXPECT_EQ(std::string(first.begin() + 1, first.begin() + 4), "PNG");
  // The answer comes once the first frame is drawn; the other frames are decoded after it.
  EXPECT_EQ(progress, std::vector<json>({{{"step", "parseGif"}, {"current", 1}, {"total", 4}, {"percentage", 25}}}));

  const json thumbs = call("getScreenGifThumbs", {{"handle", opened["handle"]}})["thumbs"];
  ASSERT_EQ(thumbs.size(), 4u);
  for (const json& text : thumbs) {
    const proto::Bytes thumb = base64Decode(text.get<std::string>());
    ASSERT_GT(thumb.size(), 2u);
    EXPECT_EQ(thumb[0], 0xFF);  // a JPEG
    EXPECT_EQ(thumb[1], 0xD8);
    EXPECT_LT(thumb.size(), 8000u) << "a thumbnail, not a frame";
  }
  EXPECT_NE(thumbs[0], thumbs[1]) << "each frame its own picture";

  // The single frame comes in the GIF's own size, not in that of the screen.
  const json frame = call("getScreenGifFrame", {{"handle", opened["handle"]}, {"index", 2}});
  EXPECT_EQ(frame["width"], 300);
  const proto::Bytes png = base64Decode(frame["png"].get<std::string>());
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_TRUE(kb->received().empty()) << "opening sends nothing to the keyboard";
}

// The slot holds the chosen frames converted as the screen shows them: a cropped one from its
// box, the others stretched.
TEST_F(ScreenGif, SendStoresTheChosenFramesCroppedAndConverted) {
  const std::string handle = open();
  std::vector<json> progress;
  // Sends frames 1, 2 and 3. The crop's index counts in the whole animation, not within the chosen
  // range, so 2 means the middle one of the three sent.
  const json sent = call("sendScreenGif",
                         {{"handle", handle}, {"slot", 1}, {"first", 1}, {"count", 3}, {"crops", {{{"index", 2}, {"left", 10}, {"top", 20}}}}},
                         &progress);
  EXPECT_EQ(sent, json({{"first", 1}, {"frames", 3}, {"slot", 1}}));

  // The expected bytes come from the same media functions the program offers. The test thus proves
  // the choice, order, cropping and padding of the frames, not the colour conversion itself.
  const media::ScreenSize screen{240, 135};
  const media::GifAnimation decoded = media::decodeGif(file, screen);
  proto::Bytes expected;
  for (const proto::Bytes& f : {media::toRgb565Frame(decoded.frames[1], screen),
                                media::toRgb565Frame(media::cropImage(decoded.frames[2], 10, 20, screen), screen),
                                media::toRgb565Frame(decoded.frames[3], screen)}) {
    const proto::Bytes p = padded(f);
    expected.insert(expected.end(), p.begin(), p.end());
  }
  const auto stored = sim::screenSlotContents(*kb, 1);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->frameCount, 3);
  // 240 x 135 pixels at two bytes each. The stored size leaves out the padding, although the flash
  // contents include it.
  EXPECT_EQ(stored->frameSize, 64800u);
  // A plain truth check, so a mismatch does not print three padded frames of 65,536 bytes each.
  EXPECT_TRUE(stored->flash == expected) << "the slot does not hold the converted frames";

  ASSERT_GE(progress.size(), 5u);
  EXPECT_EQ(progress.front()["step"], "prepare");
  // Preparing reports once per frame, so the third record is the one that completes it; the
  // transfer's own records follow.
  EXPECT_EQ(progress[2], json({{"step", "prepare"}, {"framesDone", 3}, {"framesTotal", 3}, {"percentage", 100}}));
  EXPECT_EQ(progress.back()["step"], "EndWrite");
  EXPECT_EQ(progress.back()["framesDone"], 3);
  EXPECT_EQ(progress.back()["framesTotal"], 3);
}

TEST_F(ScreenGif, PreviewShowsWhatASendWouldSend) {
  const std::string handle = open();
  const json preview = call("previewScreenGif", {{"handle", handle}, {"first", 2}, {"centreAll", true}});
  ASSERT_EQ(preview["frames"].size(), 2u);  // frames 2 and 3: the end of the animation
  EXPECT_EQ(preview["frames"][0]["index"], 2);
  EXPECT_EQ(preview["frames"][1]["delayMs"], 200);
  const proto::Bytes jpeg = base64Decode(preview["frames"][0]["jpeg"].get<std::string>());
  EXPECT_EQ(jpeg[0], 0xFF);
  // The same pictures a send converts: centred crops of the screen's size.
  const media::OpenedGif gif{"", media::decodeGif(file, {240, 135}), {240, 135}, 20};
  media::CropPlan plan;
  // JPEG loses detail, so exact pixels are compared on the picture from framePicture and not on
  // the preview's bytes.
  plan.centreAll = true;
  EXPECT_EQ(media::framePicture(gif, 2, plan), media::cropCentre(gif.animation.frames[2], {240, 135}));
}

TEST_F(ScreenGif, RefusalsComeBeforeAnythingIsSent) {
  const std::string handle = open();
  // Starts the count of screen reports afresh, so the zero checked after the loop belongs to the
  // refused sends.
  kb->clearReceived();
  struct Case {
    json record;
    const char* expected;
  };
  // Frame numbers in the messages start at 1, so index 4 is reported as frame 5. The box at left
  // 61 would end at 61 + 240 = 301, one pixel beyond the 300 of the GIF, which makes 60 the
  // largest value allowed. A fractional position is refused, not rounded.
  const Case cases[] = {
      {{{"handle", handle}, {"first", 4}}, "The GIF has no frame 5"},
      {{{"handle", handle}, {"crops", {{{"index", 0}, {"left", 61}, {"top", 0}}}}}, ""},  // box past the right edge
      {{{"handle", handle}, {"crops", {{{"index", 0}, {"left", 1.5}, {"top", 0}}}}}, "whole pixels"},
      {{{"handle", handle}, {"slot", 2}}, "The image slot is 0 or 1"},
      {{{"handle", "gif-999"}}, "no longer open"},
  };
  for (const auto& c : cases) {
    const std::string text = failure("sendScreenGif", c.record);
    EXPECT_NE(text, "(succeeded)") << c.record.dump();
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.record.dump() << ": " << text;
  }
  EXPECT_EQ(screenReports(), 0);
  // A screen model without a known size is refused at once.
  EXPECT_NE(failure("openScreenGif", {{"data", base64Encode(file)}, {"displayerType", 7}}).find("No screen size"), std::string::npos);
}

TEST_F(ScreenGif, CancelStopsTheTransferAfterTheChunkInFlight) {
  const std::string handle = open();
  std::vector<json> progress;
  std::string text;
  sdk::ProgressFn onProgress = [&](const json& p) {
    progress.push_back(p);
    // 560 is ten steps of 56, early in a first frame of 64,800 bytes. The comparison is exact, so
    // the cancel depends on a progress record with just this value; without it the send would run
    // through and the text would stay empty. The cancel is spawned because this callback cannot
    // wait for it.
    if (p.value("step", "") == "isWriting" && p.value("current", 0) == 56 * 10) {
      // As the page does: a separate call while the send runs.
      asio::co_spawn(io, registry.find("cancelScreenGif")->call(json::array({{{"handle", handle}}}), {}), asio::detached);
    }
  };
  try {
    run(registry.find("sendScreenGif")->call(json::array({{{"handle", handle}, {"count", 4}}}), onProgress));
  } catch (const std::exception& e) {
    text = e.what();
  }
  EXPECT_EQ(text, sdk::kGifCancelledText);
  // The bound leaves room for a few reports around the cancel. At 56 bytes a report, a single full
  // frame would take more than 1,100.
  EXPECT_LT(screenReports(), 20) << "the transfer went on after the cancel";
  // The animation stays open and can be sent again in full.
  EXPECT_EQ(call("sendScreenGif", {{"handle", handle}, {"slot", 0}, {"count", 1}})["frames"], 1);
}

// The open answers with the first frame: damage found in a later frame fails everything that
// needs the frames, in the decoder's words, and nothing reaches the keyboard.
TEST_F(ScreenGif, DamageFoundAfterTheAnswerFailsWhatNeedsTheFrames) {
  // Taking the trailer off lets another image follow; the appended bytes end with a new one. With
  // a minimum code size of 8 the first code has nine bits, and the 0xFF bytes make it 511, while
  // the fresh table ends at 257.
  file.pop_back();  // the trailer
  // A fifth 300 x 200 image whose first code is one no table holds yet.
  file.insert(file.end(), {0x2C, 0, 0, 0, 0, 0x2C, 0x01, 0xC8, 0x00, 0x00, 8, 3, 0xFF, 0xFF, 0xFF, 0, 0x3B});
  const json opened = call("openScreenGif", {{"data", base64Encode(file)}, {"displayerType", 1}, {"gifNum", 2}});
  // The damaged frame is counted too, so the number of frames is known without decoding their
  // pixels.
  EXPECT_EQ(opened["frameCount"], 5);
  const std::string handle = opened["handle"];
  const std::string damaged = "Failed to parse GIF: the image data of frame 5 is damaged";
  EXPECT_EQ(failure("getScreenGifThumbs", {{"handle", handle}}), damaged);
  // Frame 0 itself is intact, yet asking for it fails as well: one damaged frame makes the whole
  // animation unusable.
  EXPECT_EQ(failure("getScreenGifFrame", {{"handle", handle}, {"index", 0}}), damaged);
  EXPECT_EQ(failure("previewScreenGif", {{"handle", handle}, {"count", 1}}), damaged);
  EXPECT_EQ(failure("sendScreenGif", {{"handle", handle}, {"slot", 0}, {"count", 1}}), damaged);
  EXPECT_TRUE(kb->received().empty());
}

// Two animations are kept, and opening a third drops the one opened first. The first is read just
// before that and is dropped all the same, so the order of opening decides, not the last use.
TEST_F(ScreenGif, TwoAnimationsStayOpenAndClosingForgetsOne) {
  const std::string first = open();
  const std::string second = open();
  EXPECT_EQ(call("getScreenGifFrame", {{"handle", first}, {"index", 0}})["index"], 0);
  const std::string third = open();
  EXPECT_NE(failure("getScreenGifFrame", {{"handle", first}, {"index", 0}}).find("no longer open"), std::string::npos);
  EXPECT_EQ(call("closeScreenGif", {{"handle", second}}), json({{"closed", true}}));
  // Closing a handle that is already gone is no error; the answer merely says that nothing was
  // closed.
  EXPECT_EQ(call("closeScreenGif", {{"handle", second}}), json({{"closed", false}}));
  EXPECT_EQ(call("getScreenGifFrame", {{"handle", third}, {"index", 3}})["index"], 3);
}

}  // namespace
}  // namespace quorvex::testing
