#pragma once
// Key sounds: the check of a chosen audio file and its conversion into the WAV form the keyboard
// takes (PCM, one channel, the keyboard's sample rate and depth, 44-byte header).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/frame/report.h"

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

// What a conversion may produce and what a source file may claim. A small file can declare a very
// low sample rate, which would stretch a few kilobytes into hours of sound at the keyboard's rate:
// the sound's length and the output's size are checked before decoding and again while decoding.
inline constexpr int kMinSampleRate = 1000;
inline constexpr int kMaxSampleRate = 384000;
inline constexpr int kMaxChannels = 8;
inline constexpr double kMaxSoundSeconds = 600;
inline constexpr std::uint64_t kMaxOutputSamples = std::uint64_t{1} << 24;  // all channels together

// True for the depths the keyboard's WAV form has: 8, 12 and 16 bits.
bool isKeyboardDepth(int sampleDepth);

// Decodes `file` (any format FFmpeg reads, at most kAudioFileLimit bytes), resamples and
// down-mixes it to `sampleRate` and `channels`, and writes it as a WAV file of `sampleDepth` bits
// (8, 12 or 16). Fails with a DeviceError "音频转换失败: " and the reason, also logged: for any
// other depth, a WAV file whose header is implausible (see wavHeaderProblem), and a sound longer
// than kMaxSoundSeconds or one whose output would exceed kMaxOutputSamples.
proto::Bytes convertToKeyboardWav(proto::ByteView file, int sampleRate, int sampleDepth, int channels = 1);

// The two halves of the conversion.
//
// Interleaved samples in -1..1 at `sampleRate` and `channels`: round(input samples x rate / input
// rate) per channel. Throws DeviceError with the bare reason.
std::vector<float> decodeAudio(proto::ByteView file, int sampleRate, int channels);
// The WAV file of `samples` (interleaved): each sample soft-limited above 0.95, dithered and
// quantised to `sampleDepth` bits (8 unsigned, 12 unsigned in 16-bit words, 16 signed). Another
// depth throws DeviceError with the bare reason.
proto::Bytes encodeKeyboardWav(const std::vector<float>& samples, int sampleRate, int sampleDepth, int channels);

// The fields of a RIFF/WAVE file's format and data chunks, wherever they are (other chunks, such
// as LIST, may come before them). `valid` is false unless the file is RIFF/WAVE with a format
// chunk of PCM (format 1) and a data chunk; `riff` tells a RIFF/WAVE file with a format chunk of
// any kind.
struct WavHeader {
  bool valid = false;
  bool riff = false;
  int format = 0;
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  int blockAlign = 0;
  std::uint32_t byteRate = 0;
  std::uint32_t dataSize = 0;    // as the data chunk declares it
  std::size_t dataOffset = 0;    // where the samples start
  std::size_t dataPresent = 0;   // the bytes of the data chunk actually in the file
  bool chunkPastEnd = false;     // a chunk before the samples declares more bytes than the file holds
};
WavHeader readWavHeader(proto::ByteView file);

// Why a WAV file's format cannot be real sound (no channels or too many, a rate outside
// kMinSampleRate .. kMaxSampleRate, a sample width no PCM file has) or the file is damaged (a
// chunk before the samples runs past its end: decoders would reserve what it declares); empty
// when plausible.
std::string wavHeaderProblem(const WavHeader& header);

// The file as the keyboard's upload takes it: PCM, one channel, 8, 12 or 16 bits, a plausible
// rate, the format's sizes consistent and the data all present, written with the plain 44-byte
// header (extra chunks such as LIST are left out). Throws DeviceError with the reason.
proto::Bytes keyboardVoiceFile(proto::ByteView file);

}  // namespace quorvex::media
