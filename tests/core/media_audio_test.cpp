// Audio file checks and the conversion into the keyboard's WAV form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media_fixtures.h"
#include "services/media/audio_convert.h"
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::media {
namespace {

struct ValidateCase {
  std::uint64_t size;
  const char* type;
  const char* name;
  const char* failure;  // nullptr: accepted
};

TEST(AudioValidate, SizeAndTypeRulesGiveTheirTexts) {
  const ValidateCase cases[] = {
      {1000, "audio/wav", "a.bin", nullptr},
      {1000, "audio/mpeg", "", nullptr},
      {1000, "", "Click.M4A", nullptr},
      {1000, "", "click.aac", nullptr},
      {1000, "application/octet-stream", "click.MP3", nullptr},
      {kAudioFileLimit, "", "edge.wav", nullptr},
      {1000, "text/plain", "notes.txt", "不支持的文件格式"},
      {1000, "", "wav", "不支持的文件格式"},
      {1000, "audio/ogg", "click.ogg", "不支持的文件格式"},
      {11 * 1024 * 1024, "audio/wav", "big.wav", "文件大小超过限制: 10MB"},
      {kAudioFileLimit + 1, "", "notes.txt", "文件大小超过限制: 10MB"},
  };
  for (const auto& c : cases) {
    std::string result = "accepted";
    try {
      validateAudioFile(c.size, c.type, c.name);
    } catch (const DeviceError& e) {
      result = e.what();
    }
    EXPECT_EQ(result, c.failure ? c.failure : "accepted") << c.name << " " << c.type << " " << c.size;
  }
}

std::uint32_t u32(const proto::Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16(const proto::Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(KeyboardWav, HeaderIsTheFortyFourByteRiffHeader) {
  const proto::Bytes wav = encodeKeyboardWav(std::vector<float>(5, 0.0f), 16000, 16, 1);
  ASSERT_EQ(wav.size(), 54u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32(wav, 4), 46u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(wav, 16), 16u);
  EXPECT_EQ(u16(wav, 20), 1);
  EXPECT_EQ(u16(wav, 22), 1);
  EXPECT_EQ(u32(wav, 24), 16000u);
  EXPECT_EQ(u32(wav, 28), 32000u);
  EXPECT_EQ(u16(wav, 32), 2);
  EXPECT_EQ(u16(wav, 34), 16);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32(wav, 40), 10u);
  const WavHeader h = readWavHeader(wav);
  EXPECT_TRUE(h.valid);
  EXPECT_EQ(h.bitsPerSample, 16);
}

struct DepthCase {
  int depth;
  int bitsField;
  int bytesPerSample;
  int firstSilent;  // the first silent sample: the first noise value is almost exactly -1 step
  int silentLow;    // the noise (one step plus half the previous one) keeps silence in this range
  int silentHigh;
  int fullScale;    // where 1.0 lands after the soft limit, before the noise
};

TEST(KeyboardWav, DepthsQuantiseSilenceToTheMidpointAndSoftLimitFullScale) {
  // 0.95 + 0.05 * tanh(0.5) = 0.97311: 31886 at 16 bits, 4040 at 12 bits, 252 at 8 bits (full scale
  // unlimited would be 32767, 4095 and 255).
  const DepthCase cases[] = {
      {16, 16, 2, -1, -1, 1, 31886},
      {12, 12, 2, 2047, 2046, 2049, 4040},
      {8, 8, 1, 127, 126, 129, 252},
  };
  for (const auto& c : cases) {
    std::vector<float> samples(2000, 0.0f);
    samples.push_back(1.0f);
    const proto::Bytes wav = encodeKeyboardWav(samples, 8000, c.depth, 1);
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(u16(wav, 34), c.bitsField);
    EXPECT_EQ(u16(wav, 32), c.bytesPerSample);
    EXPECT_EQ(u32(wav, 28), 8000u * c.bytesPerSample);
    ASSERT_EQ(wav.size(), 44u + samples.size() * c.bytesPerSample);
    auto sample = [&](std::size_t i) {
      const std::size_t at = 44 + i * c.bytesPerSample;
      if (c.depth == 8) return static_cast<int>(wav[at]);
      if (c.depth == 12) return static_cast<int>(u16(wav, at));
      return static_cast<int>(static_cast<std::int16_t>(u16(wav, at)));
    };
    EXPECT_EQ(sample(0), c.firstSilent);
    double sum = 0;
    for (std::size_t i = 0; i < 2000; ++i) {
      sum += sample(i);
      ASSERT_GE(sample(i), c.silentLow) << "sample " << i;
      ASSERT_LE(sample(i), c.silentHigh) << "sample " << i;
    }
    EXPECT_NEAR(sum / 2000, (c.silentLow + c.silentHigh) / 2.0, 0.1) << "the noise has no offset";
    EXPECT_NEAR(sample(2000), c.fullScale, 2);  // the noise moves it by up to 1.5 steps
  }
}

TEST(KeyboardWav, FirstSilentSampleCarriesTheFirstDitherValue) {
  // The generator's first value is 12345, so the first noise is almost exactly -1 step.
  const proto::Bytes wav = encodeKeyboardWav({0.0f}, 16000, 16, 1);
  EXPECT_EQ(static_cast<std::int16_t>(u16(wav, 44)), -1);
}

TEST(KeyboardWav, OtherDepthsAreLoggedAndWrittenAsSixteenBits) {
  std::vector<std::string> logs;
  const auto previous = setLogSink([&](std::string_view l) { logs.emplace_back(l); });
  const proto::Bytes wav = encodeKeyboardWav({0.5f, -0.5f}, 16000, 24, 1);
  setLogSink(previous);
  EXPECT_EQ(logs, (std::vector<std::string>{"不支持的采样深度: 24bit，使用 16bit 替代"}));
  EXPECT_EQ(u16(wav, 34), 16);
  EXPECT_EQ(u16(wav, 32), 2);
  EXPECT_EQ(wav.size(), 48u);
  EXPECT_NEAR(static_cast<std::int16_t>(u16(wav, 44)), 16384, 2);
  EXPECT_NEAR(static_cast<std::int16_t>(u16(wav, 46)), -16384, 2);
}

TEST(AudioConvert, WavIsResampledAndDownMixedToOneChannel) {
  // One second of stereo at 8 kHz, half scale: 16 kHz mono 16-bit is 32,044 bytes.
  const auto input = testing::writeWav16(8000, 2, testing::sineSamples(8000, 2, 1.0, 440, 0.5));
  const proto::Bytes wav = convertToKeyboardWav(input, 16000, 16, 1);
  ASSERT_EQ(wav.size(), 32044u);
  const WavHeader h = readWavHeader(wav);
  EXPECT_EQ(h.sampleRate, 16000);
  EXPECT_EQ(h.channels, 1);
  EXPECT_EQ(h.dataSize, 32000u);
  int peak = 0;
  for (std::size_t at = 44; at < wav.size(); at += 2) peak = std::max(peak, std::abs(static_cast<std::int16_t>(u16(wav, at))));
  EXPECT_NEAR(peak, 16384, 400) << "the tone keeps its level through resampling and the down-mix";
}

std::filesystem::path tempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quorvex-media-" + std::to_string(::getpid()) + "-" + name);
}

proto::Bytes readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AudioConvert, CompressedFormatsConvert) {
  struct Case {
    const char* encoder;
    const char* file;
  };
  for (const Case c : {Case{"libmp3lame", "tone.mp3"}, Case{"aac", "tone.m4a"}}) {
    if (!testing::hasAudioEncoder(c.encoder)) {
      ADD_FAILURE() << "FFmpeg has no " << c.encoder << " encoder here";
      continue;
    }
    const auto path = tempPath(c.file);
    testing::writeEncodedTone(path.string(), c.encoder, 44100, 2, 0.5, 440, 0.5);
    const proto::Bytes input = readAll(path);
    std::filesystem::remove(path);
    const proto::Bytes wav = convertToKeyboardWav(input, 16000, 16, 1);
    const WavHeader h = readWavHeader(wav);
    ASSERT_TRUE(h.valid) << c.file;
    EXPECT_EQ(h.sampleRate, 16000);
    // Encoders add a little padding at either end; the length stays close to half a second.
    EXPECT_NEAR(h.dataSize / 2.0, 8000, 800) << c.file;
    int peak = 0;
    for (std::size_t at = 44; at < wav.size(); at += 2) peak = std::max(peak, std::abs(static_cast<std::int16_t>(u16(wav, at))));
    EXPECT_NEAR(peak, 16384, 1600) << c.file;
  }
}

TEST(AudioConvert, NonAudioFailsWithTheConversionTextAndIsLogged) {
  std::vector<std::string> logs;
  const auto previous = setLogSink([&](std::string_view l) { logs.emplace_back(l); });
  const std::string text = "This is a plain text file, not a sound at all.\n";
  std::string failure;
  try {
    convertToKeyboardWav(proto::Bytes(text.begin(), text.end()), 16000, 16, 1);
  } catch (const DeviceError& e) {
    failure = e.what();
  }
  setLogSink(previous);
  EXPECT_EQ(failure.rfind("音频转换失败: ", 0), 0u) << failure;
  EXPECT_GT(failure.size(), std::string("音频转换失败: ").size()) << "the reason follows the text";
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], failure);
}

TEST(AudioConvert, EmptyWavHasNoAudio) {
  const auto input = testing::writeWav16(8000, 1, {});
  EXPECT_THROW(convertToKeyboardWav(input, 16000, 16, 1), DeviceError);
}

}  // namespace
}  // namespace quorvex::media
