// quorvexctl screen and voice commands, in process, against the virtual screen and voice keyboards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/cli_app.h"
#include "cli_run.h"
#include "media_fixtures.h"

namespace quorvex::cli {
namespace {

namespace fs = std::filesystem;
using testing::solidFrame;

using testing::runWith;
using testing::TempFile;

// Runs the screen and voice commands on generated GIF and WAV files and checks what reaches the
// keyboard as well as what is printed. Uploads write a trace in which a line is a direction and
// the packet's bytes in hex, so tests compare prefixes and count packets; refused input must leave
// no line that starts a transfer. The palette gives frames easily told colours by index: 0 black,
// 1 red, 2 green, 3 blue.
const std::vector<testing::Rgb> kPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// rfind with position 0 looks only at the start of a line, so the same bytes further along a
// packet are not counted.
std::size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

bool hasPrefix(const std::vector<std::string>& lines, const std::string& prefix) { return countPrefix(lines, prefix) > 0; }

// The virtual screen keyboard has model 1 (240 x 135, 64 800-byte frames, 1 171 chunks each) and
// two slots.
TEST(ScreenCli, UploadSendsTheFramesFromTheStartFrameIntoTheSlot) {
  TempFile gif("three.gif"), trace("upload.trace");
  // The frames are green, red and blue. With --start 2 the green one is left out, so the first
  // pixels sent tell whether the right frame came first.
  gif.write(testing::writeGif(240, 135, kPalette, {solidFrame(240, 135, 2), solidFrame(240, 135, 1), solidFrame(240, 135, 3)}));
  const auto r = runWith({"--virtual", "screen", "--trace", trace.str(), "screen", "upload", gif.str(), "--slot", "1",
                          "--start", "2"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // Frame numbers count from 1 and include both ends: 2 to 3 is two frames.
  EXPECT_NE(r.out.find("Sending frames 2 to 3 (2 of at most 64) to image slot 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Waiting for keyboard to erase old images..."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("writing 100%"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Image updated: 2 frames in slot 1"), std::string::npos) << r.out;
  const auto lines = trace.lines();
  // The packet that opens the transfer holds slot 01, frame count 02 and the frame size, low byte
  // first: 20 fd 00 00 is 0xfd20 = 64 800 = 240 x 135 x 2 bytes.
  EXPECT_TRUE(hasPrefix(lines, "out 0c 04 01 02 20 fd 00 00 "));
  // Two frames' worth of chunks; a green frame sent by mistake would make it three.
  EXPECT_EQ(countPrefix(lines, "out 0c 03 "), 2u * 1171);
  // Frame 2 (red) starts the slot; frame 3 (blue) starts on the next page run, at 65 536.
  EXPECT_TRUE(hasPrefix(lines, "out 0c 03 00 00 00 00 38 00 f8 00 f8 00 "));
  // The offset is four bytes, low byte first, so 00 00 01 00 is 65 536. A frame is 64 800 bytes,
  // which leaves a gap of 736 before the second one. Pixels are 16-bit 5-6-5 with the high byte
  // first: red is f8 00, blue is 00 1f.
  EXPECT_TRUE(hasPrefix(lines, "out 0c 03 00 00 01 00 38 00 00 1f 00 1f "));
}

struct CropCase {
  const char* crop;  // nullptr: no --crop
  // The first two pixels of the frame as the trace shows them, two bytes for each.
  const char* firstBytes;
};

TEST(ScreenCli, CropChoosesWhatTheFirstColumnShows) {
  // 250 x 140: the first five columns blue, the rest red. The centre box starts at column 5.
  auto frame = solidFrame(250, 140, 1);
  // Pixels are stored row by row, so column x of row y is at y * 250 + x. The centre box starts at
  // (250 - 240) / 2 = 5, the first red column; a box one column further left would start in blue.
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 5; ++x) frame.indices[static_cast<std::size_t>(y * 250 + x)] = 3;
  }
  TempFile gif("wide.gif");
  gif.write(testing::writeGif(250, 140, kPalette, {frame}));
  // Without --crop a larger picture is still accepted and cut from the top left corner, with the
  // same result as 0,0.
  const CropCase cases[] = {{"center", "f8 00 f8 00"}, {"0,0", "00 1f 00 1f"}, {nullptr, "00 1f 00 1f"}};
  for (const auto& c : cases) {
    // A new trace for each case, so that a line from an earlier upload cannot satisfy a later
    // check.
    TempFile trace("crop.trace");
    std::vector<std::string> args = {"--virtual", "screen", "--trace", trace.str(), "screen", "upload", gif.str()};
    if (c.crop) args.insert(args.end(), {"--crop", c.crop});
    const auto r = runWith(args);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(hasPrefix(trace.lines(), std::string("out 0c 03 00 00 00 00 38 00 ") + c.firstBytes))
        << (c.crop ? c.crop : "no crop");
  }
}

TEST(ScreenCli, BadGifsAndBoxesAreRefusedBeforeAnythingIsSent) {
  TempFile small("small.gif"), wide("wide.gif"), broken("broken.gif");
  // One pixel too narrow: a larger picture can be cropped, a smaller one is refused.
  small.write(testing::writeGif(239, 135, kPalette, {solidFrame(239, 135, 1)}));
  wide.write(testing::writeGif(250, 140, kPalette, {solidFrame(250, 140, 1)}));
  // A valid signature followed by two bytes, where the format needs seven more for the screen
  // descriptor, so parsing fails after the file has been recognised.
  broken.write({'G', 'I', 'F', '8', '9', 'a', 1, 2});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // At 11,0 the box would end at column 251 of 250; 10 is the last offset that fits. The --start
  // case uses a GIF with one frame, so its allowed range is 1 to 1.
  const Case cases[] = {
      {{small.str()},
       "GIF resolution does not meet requirements. Width should be 240px, height should be 135px. Current "
       "resolution: 239\u00d7135"},
      {{wide.str(), "--crop", "11,0"}, "The crop box 240x135 at 11,0 does not fit in the 250x140 picture"},
      {{wide.str(), "--start", "2"}, "--start must be a frame from 1 to 1"},
      {{broken.str()}, "Failed to parse GIF: "},
  };
  for (const auto& c : cases) {
    TempFile trace("refused.trace");
    std::vector<std::string> args = {"--virtual", "screen", "--trace", trace.str(), "screen", "upload"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = runWith(args);
    EXPECT_EQ(r.code, kExitFailed) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // 0c 04 is the packet that opens an image transfer. Only that packet is ruled out, since other
    // traffic with the keyboard may be in the trace.
    EXPECT_FALSE(hasPrefix(trace.lines(), "out 0c 04 ")) << "no transfer starts for: " << c.message;
  }
}

TEST(ScreenCli, BootChoosesTheSlotAndNeedsAScreen) {
  TempFile trace("boot.trace");
  const auto r = runWith({"--virtual", "screen", "--trace", trace.str(), "screen", "boot", "1"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.out, "Boot image set successfully\n");
  EXPECT_TRUE(hasPrefix(trace.lines(), "out 0c 05 01 00 "));

  // Slot 0 is a valid choice, so the missing screen is what makes this fail. Slot 2 below is a
  // usage error on a keyboard that does have a screen, because its slots are 0 and 1.
  const auto none = runWith({"--virtual", "magnetic-wired", "screen", "boot", "0"});
  EXPECT_EQ(none.code, kExitFailed);
  EXPECT_EQ(none.err, "The keyboard has no screen.\n");
  const auto usage = runWith({"--virtual", "screen", "screen", "boot", "2"});
  EXPECT_EQ(usage.code, kExitUsage);
}

TEST(VoiceCli, ConvertWritesTheKeyboardsWavForm) {
  TempFile in("tone.wav"), out("tone-12.wav");
  // The source differs from the target in rate, channels and depth, so the conversion has to
  // resample, mix down to one channel and change the sample size.
  in.write(testing::writeWav16(8000, 2, testing::sineSamples(8000, 2, 0.25, 440, 0.5)));
  const auto r = runWith({"voice", "convert", in.str(), out.str(), "--rate", "16000", "--depth", "12"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const auto wav = out.read();
  // 0.25 s at 16 000 Hz is 4000 samples. A 12-bit sample takes two bytes, and the header is 44
  // bytes.
  ASSERT_EQ(wav.size(), 44u + 4000 * 2);
  EXPECT_EQ(wav[22], 1);        // one channel
  EXPECT_EQ(wav[34], 12);       // bits per sample
  // WAV fields have the low byte first: 16 000 is 0x3e80, stored as 80 3e.
  EXPECT_EQ(wav[24] | (wav[25] << 8), 16000);
  EXPECT_NE(r.out.find("16000 Hz, 12-bit, mono"), std::string::npos) << r.out;
}

TEST(VoiceCli, ConvertRefusesBadFilesAndWritesNothing) {
  TempFile text("notes.txt"), big("big.wav"), fake("fake.mp3"), out("never.wav");
  text.write({'h', 'i'});
  fake.write({'n', 'o', 't', ' ', 'a', 'n', ' ', 'm', 'p', '3'});
  // Writing no bytes still creates the file, which resize_file needs. It is then extended to 11
  // MiB, past the 10MB limit, without the test having to produce the content.
  big.write({});
  fs::resize_file(big.str(), 11u << 20);
  struct Case {
    std::string in;
    std::string message;
  };
  for (const Case& c : {Case{text.str(), "不支持的文件格式\n"}, Case{big.str(), "文件大小超过限制: 10MB\n"},
                        Case{fake.str(), "音频转换失败: "}}) {
    const auto r = runWith({"voice", "convert", c.in, out.str(), "--rate", "16000", "--depth", "16"});
    EXPECT_EQ(r.code, kExitFailed) << c.in;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    // The cases share one output path, so a file left by any of them would be found here.
    EXPECT_FALSE(fs::exists(out.str())) << c.in;
  }
  // notes.txt would be refused for its format, yet these runs end in a usage error: the options
  // are checked before the input file.
  EXPECT_EQ(runWith({"voice", "convert", text.str(), out.str(), "--rate", "16000", "--depth", "x"}).code, kExitUsage);
  EXPECT_EQ(runWith({"voice", "convert", text.str(), out.str(), "--rate", "16000"}).code, kExitUsage);
}

TEST(VoiceCli, UploadStoresTheWavFileAsTheVoice) {
  TempFile in("click.wav"), wav("click-16k.wav"), trace("voice.trace");
  // 0.05 s at 16 000 Hz is 800 samples, or 1600 bytes; with the 44-byte header that makes the 1644
  // bytes expected below.
  in.write(testing::writeWav16(16000, 1, testing::sineSamples(16000, 1, 0.05, 1000, 0.5)));
  ASSERT_EQ(runWith({"voice", "convert", in.str(), wav.str(), "--rate", "16000", "--depth", "16"}).code, kExitOk);
  const auto r = runWith({"--virtual", "voice-haptic", "--trace", trace.str(), "voice", "upload", wav.str(), "--slot", "3"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_NE(r.out.find("Stored voice 3: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(1644 bytes)"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");  // the file matches the keyboard's rate and depth
  const auto lines = trace.lines();
  // StartVoiceUpdate: voice 3, 255, size 1644 (0x066c), then the header.
  EXPECT_TRUE(hasPrefix(lines, "out 0e 03 03 ff 6c 06 00 00 52 49 46 46 "));
  // The start packet carries the header, and the other 1600 bytes follow in pieces of up to 58.
  // Adding 57 rounds the division up: 1657 / 58 = 28 packets.
  EXPECT_EQ(countPrefix(lines, "out 0e 04 "), (1644u - 44 + 57) / 58);
}

TEST(VoiceCli, ConvertRefusesDepthsTheKeyboardDoesNotTake) {
  TempFile in("tone.wav"), out("never.wav");
  // The input is a good WAV file, so the depth is the only thing left to refuse.
  in.write(testing::writeWav16(8000, 1, testing::sineSamples(8000, 1, 0.05, 440, 0.5)));
  for (const char* depth : {"7", "24", "1"}) {
    const auto r = runWith({"voice", "convert", in.str(), out.str(), "--rate", "16000", "--depth", depth});
    EXPECT_EQ(r.code, kExitUsage) << depth;
    EXPECT_NE(r.err.find("--depth takes 8, 12 or 16"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out.str())) << depth;
  }
}

// A 16 kHz mono 16-bit file of 160 samples (364 bytes), changed in one place per case.
std::vector<std::uint8_t> voiceWav() { return testing::writeWav16(16000, 1, testing::sineSamples(16000, 1, 0.01, 1000, 0.5)); }

// Overwrites a field with the low byte first, as WAV stores its numbers: 1000 in four bytes
// becomes e8 03 00 00. The caller must keep at + bytes inside the vector and bytes at 4 or less,
// the width of v.
void put(std::vector<std::uint8_t>& w, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) w[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(VoiceCli, UploadChecksTheHeadersValuesBeforeSendingAnything) {
  struct Case {
    const char* name;
    std::size_t at;
    std::uint32_t value;
    int bytes;
  };
  // Offsets into the plain 44-byte header. The good file holds 1 channel at 22, 16 000 Hz at 24,
  // byte rate 32 000 at 28, block size 2 at 32, 16 bits at 34 and data size 320 at 40. Block size
  // and byte rate follow from the other fields, so a value that contradicts them is refused as
  // well.
  const Case cases[] = {
      {"no channels", 22, 0, 2},
      {"65535 channels", 22, 65535, 2},
      {"two channels", 22, 2, 2},
      {"0 Hz", 24, 0, 4},
      {"1 Hz", 24, 1, 4},
      {"255-bit samples", 34, 255, 2},
      {"24-bit samples", 34, 24, 2},
      {"block size", 32, 4, 2},
      {"byte rate", 28, 1000, 4},
      {"data beyond the file", 40, 100000, 4},
  };
  for (const Case& c : cases) {
    TempFile wav("bad.wav"), trace("bad.trace");
    // Starts from the good file again, so that a case has one wrong field and not those of the
    // cases before it.
    auto bytes = voiceWav();
    put(bytes, c.at, c.value, c.bytes);
    wav.write(bytes);
    const auto r = runWith({"--virtual", "voice-haptic", "--trace", trace.str(), "voice", "upload", wav.str(), "--slot", "1"});
    EXPECT_EQ(r.code, kExitFailed) << c.name;
    EXPECT_NE(r.err.find("is not a WAV file the keyboard takes"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(hasPrefix(trace.lines(), "out 0e 03 ")) << c.name << ": an upload was started";
  }
}

TEST(VoiceCli, UploadTakesAWavFileWithAListChunkAsThePlainForm) {
  auto plain = voiceWav();
  // "LIST" with an INFO title of 8 bytes, between the format chunk and the data.
  const std::vector<std::uint8_t> list = {'L', 'I', 'S', 'T', 20, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M',
                                          8,   0,   0,   0,   'c', 'l', 'i', 'c', 'k', 0, 0, 0};
  auto withList = plain;
  // Byte 36 is the end of the format chunk: 12 bytes of RIFF header, 8 of chunk header and 16 of
  // format. The data chunk moves back by the 28 bytes of the list.
  withList.insert(withList.begin() + 36, list.begin(), list.end());
  // The RIFF size at byte 4 leaves out the first 8 bytes of the file, so it has to grow with the
  // list: 392 - 8 = 384.
  put(withList, 4, static_cast<std::uint32_t>(withList.size() - 8), 4);
  TempFile wav("listed.wav"), trace("listed.trace");
  wav.write(withList);
  const auto r = runWith({"--virtual", "voice-haptic", "--trace", trace.str(), "voice", "upload", wav.str(), "--slot", "2"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The file on disk has 392 bytes; 364 shows that the list chunk was dropped before sending.
  EXPECT_NE(r.out.find("(364 bytes)"), std::string::npos) << r.out;
  // StartVoiceUpdate: size 364 (0x016c) and the plain header, "data" at its byte 36.
  const auto lines = trace.lines();
  const auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("out 0e 03 ", 0) == 0; });
  // Has to stop the test here, because the next lines dereference the iterator.
  ASSERT_NE(start, lines.end());
  EXPECT_EQ(start->substr(0, 24), "out 0e 03 02 ff 6c 01 00");
  // In a trace line "out " takes 4 characters and a byte takes 3. The packet has 8 bytes before
  // the WAV header, so header byte 36 is packet byte 44, and 11 characters cover the four bytes of
  // "data".
  EXPECT_EQ(start->substr(4 + 3 * (8 + 36), 11), "64 61 74 61");
  EXPECT_EQ(countPrefix(lines, "out 0e 04 "), (364u - 44 + 57) / 58);
}

TEST(VoiceCli, UploadRefusesWhatIsNotAWavFile) {
  TempFile text("notes.wav");
  text.write({'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
  const auto r = runWith({"--virtual", "voice-haptic", "voice", "upload", text.str(), "--slot", "0"});
  EXPECT_EQ(r.code, kExitFailed);
  // A file that is no WAV at all gets the advice to convert it; a WAV with unsuitable values gets
  // the other message, checked above.
  EXPECT_NE(r.err.find("is not a PCM WAV file; convert it first"), std::string::npos) << r.err;
  EXPECT_EQ(runWith({"--virtual", "voice-haptic", "voice", "upload", text.str()}).code, kExitUsage);
}

}  // namespace
}  // namespace quorvex::cli
