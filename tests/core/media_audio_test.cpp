// Audio file checks and the conversion into the keyboard's WAV form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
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

TEST(KeyboardWav, OtherDepthsAreRefusedNotWrittenAsSixteenBits) {
  for (const int depth : {7, 24, 0}) {
    EXPECT_THROW(encodeKeyboardWav({0.5f, -0.5f}, 16000, depth, 1), DeviceError) << depth;
    std::string failure;
    try {
      convertToKeyboardWav(testing::writeWav16(8000, 1, testing::sineSamples(8000, 1, 0.1, 440, 0.5)), 16000, depth, 1);
    } catch (const DeviceError& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, "音频转换失败: the keyboard takes 8, 12 or 16-bit samples, not " + std::to_string(depth) + "-bit");
  }
}

void put(std::vector<std::uint8_t>& w, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) w[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string conversionFailure(const std::vector<std::uint8_t>& input) {
  try {
    convertToKeyboardWav(input, 16000, 16, 1);
  } catch (const DeviceError& e) {
    return e.what();
  }
  return "converted";
}

TEST(AudioConvert, ImplausibleWavHeadersAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    std::size_t at;
    std::uint32_t value;
    int bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"0 Hz", 24, 0, 4, "a WAV file at 0 Hz is not real sound"},
      {"1 Hz", 24, 1, 4, "a WAV file at 1 Hz is not real sound"},
      {"no channels", 22, 0, 2, "a WAV file with 0 channels is not real sound"},
      {"65535 channels", 22, 65535, 2, "a WAV file with 65535 channels is not real sound"},
      {"255-bit samples", 34, 255, 2, "a WAV file of 255-bit samples is not real sound"},
  };
  // 200 KB of samples: at 1 Hz that would be more than a day of sound.
  const auto good = testing::writeWav16(8000, 1, std::vector<std::int16_t>(100000, 1000));
  for (const Case& c : cases) {
    auto bytes = good;
    put(bytes, c.at, c.value, c.bytes);
    const auto start = std::chrono::steady_clock::now();
    const std::string failure = conversionFailure(bytes);
    EXPECT_EQ(failure.rfind(std::string("音频转换失败: ") + c.reason, 0), 0u) << c.name << ": " << failure;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
  }
}

TEST(AudioConvert, SoundsLongerThanTheLimitAreRefusedBeforeDecoding) {
  // 601 s at 1000 Hz, 8-bit: a small file of a plausible rate, longer than any key sound.
  std::vector<std::uint8_t> wav = testing::writeWav16(1000, 1, std::vector<std::int16_t>(300500, 0));
  put(wav, 28, 1000, 4);
  put(wav, 32, 1, 2);
  put(wav, 34, 8, 2);
  const auto start = std::chrono::steady_clock::now();
  const std::string failure = conversionFailure(wav);
  EXPECT_EQ(failure, "音频转换失败: the sound lasts more than 600 seconds");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // A file of audio past the limit is refused, also when its header understates the length.
  auto understated = testing::writeWav16(1000, 1, std::vector<std::int16_t>(10, 0));
  understated.resize(understated.size() + 2 * 601000, 0);
  put(understated, 4, static_cast<std::uint32_t>(understated.size() - 8), 4);
  put(understated, 40, 0xFFFFFFFFu, 4);
  EXPECT_NE(conversionFailure(understated), "converted");
}

TEST(AudioConvert, WavWithAListChunkBeforeTheDataConverts) {
  auto wav = testing::writeWav16(8000, 1, testing::sineSamples(8000, 1, 0.25, 440, 0.5));
  const std::vector<std::uint8_t> list = {'L', 'I', 'S', 'T', 12, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 0, 0, 0, 0};
  wav.insert(wav.begin() + 36, list.begin(), list.end());
  put(wav, 4, static_cast<std::uint32_t>(wav.size() - 8), 4);
  const WavHeader h = readWavHeader(wav);
  ASSERT_TRUE(h.valid);
  EXPECT_EQ(h.dataOffset, 44u + list.size());
  EXPECT_EQ(h.dataSize, 4000u);
  EXPECT_EQ(readWavHeader(convertToKeyboardWav(wav, 16000, 16, 1)).dataSize, 8000u);
  // The keyboard's upload takes it in the plain form.
  const proto::Bytes plain = keyboardVoiceFile(wav);
  ASSERT_EQ(plain.size(), 44u + 4000);
  EXPECT_EQ(std::string(plain.begin() + 36, plain.begin() + 40), "data");
  EXPECT_TRUE(std::equal(plain.begin() + 44, plain.end(), wav.begin() + static_cast<long>(h.dataOffset)));
}

// Found by the WAV fuzz target: 77 bytes whose LIST chunk declares 3.5 GB and whose INFO entry
// declares 1.9 GB; the decoder reserved what the entry declared (2 GB, 7 s). A chunk before the
// samples that runs past the end of the file is refused before any decoder sees it.
TEST(AudioConvert, ChunkDeclaringMoreThanTheFileHoldsIsRefusedBeforeDecoding) {
  const std::vector<std::uint8_t> file = {
      'R', 'I', 'F', 'F', 0xb8, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0x10, 0, 0, 0, 1, 0, 1, 0,
      0x80, 0x3e, 0, 0, 0, 0x7d, 0, 0, 2, 0, 0x10, 0, 'L', 'I', 'S', 'T', 0x0c, 0, 0, 0xd2, 'I', 'N', 'F', 'O',
      'I', 'S', 'F', 'T', 0, 0x22, 'c', 'o', 'n', 't', 'e', 'n', 't', 0x22, 0, 0, 0, 'd', 'a', 't', 'a', 0x80,
      0x02, 0, 0x1f, 0x4e, 0x1e, 0x25, 0x1a};
  ASSERT_EQ(file.size(), 77u);
  EXPECT_TRUE(readWavHeader(file).chunkPastEnd);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(conversionFailure(file), "音频转换失败: the WAV file is damaged: a chunk declares more bytes than the file holds");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_THROW(keyboardVoiceFile(file), DeviceError);
  // A data chunk cut short is another matter: the samples that are there still convert.
  auto cut = testing::writeWav16(8000, 1, testing::sineSamples(8000, 1, 0.25, 440, 0.5));
  cut.resize(cut.size() - 1000);
  EXPECT_FALSE(readWavHeader(cut).chunkPastEnd);
  EXPECT_EQ(conversionFailure(cut), "converted");
}

// The same LIST chunk in a file whose format chunk is misnamed ("fmt(" ): the reader finds no
// format, but FFmpeg still reads the file as WAV and would reserve the entry's 1.9 GB.
TEST(AudioConvert, ChunkPastTheEndIsRefusedWithoutAFormatChunkToo) {
  const std::vector<std::uint8_t> file = {
      'R', 'I', 'F', 'F', 0xb8, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', '(', 0x10, 0, 0, 0, 1, 0, 1, 0,
      0x80, 0x3e, 0, 0, 0, 0x7d, 0, 0, 'i', 's', 'r', 0, 'L', 'I', 'S', 'T', 0x0c, 0, 0, 0xd2, 'I', 'N', 'F', 'O',
      'I', 'S', 'F', 'T', 0, 0x22, 'c', 'o', 'n', 't', 'e', 'n', 't', 0x22, 0, 0, 0, 'd', 'a', 't', 'a', 0x80,
      0x02, 0, 0x1f, 0x4e, 0x1e, 0x25, 0x1a};
  ASSERT_EQ(file.size(), 77u);
  const WavHeader h = readWavHeader(file);
  EXPECT_FALSE(h.riff);
  EXPECT_TRUE(h.chunkPastEnd);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(conversionFailure(file), "音频转换失败: the WAV file is damaged: a chunk declares more bytes than the file holds");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_THROW(keyboardVoiceFile(file), DeviceError);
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
