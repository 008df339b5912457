// The WAV reader: any bytes as a WAV file, through the header checks, the upload's plain form and
// the conversion into the keyboard's form.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "services/media/audio_convert.h"
#include "util/errors.h"
#include "util/log.h"

using namespace quorvex;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setLogSink({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const proto::ByteView file(data, size);
  const media::WavHeader header = media::readWavHeader(file);
  if (header.riff) static_cast<void>(media::wavHeaderProblem(header));
  try {
    const proto::Bytes plain = media::keyboardVoiceFile(file);
    // The plain form reads back as the same sound.
    const media::WavHeader again = media::readWavHeader(plain);
    if (!again.valid || again.dataSize != header.dataSize || again.dataOffset != media::kWavHeaderSize) __builtin_trap();
  } catch (const DeviceError&) {
  }
  // The decoder is FFmpeg's; only what presents itself as WAV goes that far.
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) {
    try {
      static_cast<void>(media::convertToKeyboardWav(file, 16000, 16, 1));
    } catch (const DeviceError&) {
    }
  }
  return 0;
}
