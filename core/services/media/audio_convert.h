#pragma once
// Key sounds: the check of a chosen audio file and its conversion into the WAV form the keyboard
// takes (PCM, one channel, the keyboard's sample rate and depth, 44-byte header).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/protocol/report.h"

namespace quorvex::media {

// The largest audio file taken: 10 MiB.
inline constexpr std::uint64_t kAudioFileLimit = 10485760;
inline constexpr std::size_t kWavHeaderSize = 44;

inline constexpr const char* kFileTooLargeText = "文件大小超过限制: ";
inline constexpr const char* kUnsupportedFormatText = "不支持的文件格式";
inline constexpr const char* kConversionFailedText = "音频转换失败: ";

// Fails with a DeviceError when the file is larger than `limit` ("文件大小超过限制: 10MB") or when
// neither its media type (audio/wav, audio/mp3, audio/aac, audio/mpeg) nor its name's ending
// (.wav, .mp3, .aac, .m4a, any letter case) says it is audio ("不支持的文件格式"). `type` may be
// empty when the caller knows only the name.
void validateAudioFile(std::uint64_t size, std::string_view type, std::string_view name,
                       std::uint64_t limit = kAudioFileLimit);

// Decodes `file` (any format FFmpeg reads), resamples and down-mixes it to `sampleRate` and
// `channels`, and writes it as a WAV file of `sampleDepth` bits (8, 12 or 16; any other depth is
// logged and written as 16). Fails with a DeviceError "音频转换失败: " and the reason, also logged.
proto::Bytes convertToKeyboardWav(proto::ByteView file, int sampleRate, int sampleDepth, int channels = 1);

// The two halves of the conversion.
//
// Interleaved samples in -1..1 at `sampleRate` and `channels`: round(input samples x rate / input
// rate) per channel. Throws DeviceError with the bare reason.
std::vector<float> decodeAudio(proto::ByteView file, int sampleRate, int channels);
// The WAV file of `samples` (interleaved): each sample soft-limited above 0.95, dithered and
// quantised to `sampleDepth` bits (8 unsigned, 12 unsigned in 16-bit words, 16 signed).
proto::Bytes encodeKeyboardWav(const std::vector<float>& samples, int sampleRate, int sampleDepth, int channels);

// The fields of a WAV file's 44-byte header; nullopt-like `valid` false when the bytes do not
// start with a PCM RIFF/WAVE header of that form.
struct WavHeader {
  bool valid = false;
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  std::uint32_t dataSize = 0;
};
WavHeader readWavHeader(proto::ByteView file);

}  // namespace quorvex::media
