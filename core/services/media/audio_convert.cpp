/*
 * Turns an audio file held in memory into the WAV bytes a keyboard takes, and checks or repacks
 * WAV files that are already in that form. A conversion checks the size and any WAV header first,
 * then has FFmpeg decode and resample to interleaved floats, and finally limits, dithers and packs
 * those samples behind a fixed header. Length limits are applied to the announced duration, to the
 * samples as they arrive and to the growing output, because a header may understate what follows.
 * The separate path for finished keyboard files decodes nothing: it tests the header's fields
 * against each other and keeps the sample bytes unchanged.
 */
#include "services/media/audio_convert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>

#include "util/errors.h"
#include "util/log.h"

namespace quorvex::media {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    // The casts matter because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Whole mebibytes print without decimals and others with two: 10485760 gives "10" and 1572864
// gives "1.50".
std::string megabytes(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / kMiB);
  return text;
}

// The log level is global to the process, so it is set once even when several threads start
// decoding together.
void quietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string ffmpegError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// Reads the file from memory for libavformat.
struct MemorySource {
  proto::ByteView data;
  std::int64_t position = 0;
};

// Copies at most what is left and moves the position on. The end must be reported as AVERROR_EOF,
// since libavformat does not take a return of 0 as the end of the data.
int readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* source = static_cast<MemorySource*>(opaque);
  const auto left = static_cast<std::int64_t>(source->data.size()) - source->position;
  const int n = static_cast<int>(std::min<std::int64_t>(left, size));
  if (n <= 0) return AVERROR_EOF;
  std::memcpy(buffer, source->data.data() + source->position, static_cast<std::size_t>(n));
  source->position += n;
  return n;
}

std::int64_t seekSource(void* opaque, std::int64_t offset, int whence) {
  auto* source = static_cast<MemorySource*>(opaque);
  const auto size = static_cast<std::int64_t>(source->data.size());
  std::int64_t target = 0;
  // AVSEEK_FORCE is only a hint that may be combined with the mode, so it is masked off before the
  // comparison.
  switch (whence & ~AVSEEK_FORCE) {
    // A size query answers without moving the position.
    case AVSEEK_SIZE: return size;
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = source->position + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return -1;
  }
  // A target equal to the size is allowed and makes the next read report the end. A refused seek
  // leaves the position as it was.
  if (target < 0 || target > size) return -1;
  source->position = target;
  return target;
}

struct IoDeleter {
  void operator()(AVIOContext* io) const {
    // The buffer is freed through the context because libavformat may have replaced the one it was
    // given, and avio_context_free does not release it.
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatDeleter {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

constexpr int kIoBufferSize = 32768;

// Decodes one audio stream, resampling every frame as it comes.
class AudioDecoder {
 public:
  AudioDecoder(proto::ByteView file, int rate, int channels) : source_{file}, rate_(rate), channels_(channels) {}

  // Runs once per decoder: it opens the file, feeds the chosen stream's packets to the codec,
  // drains codec and resampler, and moves the result out of the object.
  std::vector<float> run() {
    open();
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet || !frame_) throw DeviceError("out of memory");
    for (;;) {
      const int read = av_read_frame(format_.get(), packet.get());
      if (read == AVERROR_EOF) break;
      if (read < 0) throw DeviceError(ffmpegError("reading the file failed", read));
      // Packets of other streams, such as cover art, are dropped.
      if (packet->stream_index == stream_) {
        const int sent = avcodec_send_packet(codec_.get(), packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) throw DeviceError(ffmpegError("decoding failed", sent));
        receiveFrames();
      }
      // Releases the packet's data before av_read_frame fills the same packet again.
      av_packet_unref(packet.get());
    }
    // A null packet switches the codec to draining, so that receiveFrames gets the frames it was
    // still holding back.
    avcodec_send_packet(codec_.get(), nullptr);
    receiveFrames();
    // The resampler is created by the first decoded frame, so a null one means that nothing was
    // decoded. This has to come before the flush and the length calculation, which need the
    // resampler and a non-zero input rate.
    if (!swr_ || inputSamples_ == 0) throw DeviceError("the file holds no audio");
    resample(nullptr, 0);
    // The renderer's length: round(input samples x rate / input rate) per channel.
    const auto wanted = static_cast<std::size_t>(
        std::llround(static_cast<double>(inputSamples_) * rate_ / static_cast<double>(inputRate_)));
    // Trims the resampler's surplus or pads with silence to the exact length. For example, 1000
    // input samples at 44100 Hz become 363 per channel at 16000 Hz, since 362.8 rounds up.
    out_.resize(wanted * static_cast<std::size_t>(channels_), 0.0f);
    return std::move(out_);
  }

 private:
  void open() {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) throw DeviceError("out of memory");
    // The 0 and the null write callback make the context read-only. It keeps a pointer to
    // `source_`, so the decoder must not move while it is open.
    io_.reset(avio_alloc_context(buffer, kIoBufferSize, 0, &source_, readPacket, nullptr, seekSource));
    // On failure the buffer has not been taken over and must be freed here.
    if (!io_) {
      av_free(buffer);
      throw DeviceError("out of memory");
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) throw DeviceError("out of memory");
    format->pb = io_.get();
    // Tells libavformat that the I/O context belongs to the caller, so closing the format leaves
    // it for `io_` to free.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    int rc = avformat_open_input(&format, nullptr, nullptr, nullptr);  // frees `format` on failure
    if (rc < 0) throw DeviceError(ffmpegError("not a readable audio file", rc));
    // Ownership is taken only after a successful open. Taking it earlier would free the context
    // twice on failure.
    format_.reset(format);
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) throw DeviceError(ffmpegError("not a readable audio file", rc));
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) throw DeviceError("the file holds no audio stream FFmpeg can decode");
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) throw DeviceError("out of memory");
    const AVCodecParameters* par = format->streams[stream_]->codecpar;
    // A rate of 0 means the container names none and is let through here; setUpResampler checks
    // the rate of the decoded frame instead.
    if (par->sample_rate > 0 && par->sample_rate < kMinSampleRate) {
      throw DeviceError("a sample rate of " + std::to_string(par->sample_rate) + " Hz is not real sound");
    }
    if (par->ch_layout.nb_channels > 64) {
      throw DeviceError(std::to_string(par->ch_layout.nb_channels) + " channels are not real sound");
    }
    // The length the file announces, before anything is decoded.
    const AVStream* stream = format->streams[stream_];
    // The stream's own duration is preferred and counts in its time base: 441000 ticks of 1/44100
    // are 10 seconds. The container's duration is the fallback, in microseconds. With neither
    // known, the checks made during decoding have to do.
    if (stream->duration > 0 && stream->time_base.den > 0) {
      checkLength(static_cast<double>(stream->duration) * av_q2d(stream->time_base));
    } else if (format->duration > 0) {
      checkLength(static_cast<double>(format->duration) / AV_TIME_BASE);
    }
    rc = avcodec_parameters_to_context(codec_.get(), par);
    if (rc >= 0) rc = avcodec_open2(codec_.get(), codec, nullptr);
    if (rc < 0) throw DeviceError(ffmpegError("cannot open the audio decoder", rc));
  }

  // Refuses a sound of `seconds` when it is too long, or too large once converted.
  void checkLength(double seconds) const {
    if (seconds > kMaxSoundSeconds) {
      throw DeviceError("the sound lasts more than " + std::to_string(static_cast<int>(kMaxSoundSeconds)) + " seconds");
    }
    // The product is the number of floats the output will hold, so a high target rate or more
    // channels shorten the longest sound accepted.
    if (seconds * rate_ * channels_ > static_cast<double>(kMaxOutputSamples)) {
      throw DeviceError("the sound is too long for the keyboard's sample rate");
    }
  }

  // Takes every frame the codec has ready. EAGAIN means it wants another packet, and EOF that
  // draining is complete; both are normal ends.
  void receiveFrames() {
    for (;;) {
      const int rc = avcodec_receive_frame(codec_.get(), frame_.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      if (rc < 0) throw DeviceError(ffmpegError("decoding failed", rc));
      // Set up from the first frame rather than the container's parameters, so the format and rate
      // are those the codec really delivers.
      if (!swr_) setUpResampler(*frame_);
      // The resampler and the final length both rest on a single input rate, so a change midway is
      // refused.
      if (frame_->sample_rate != inputRate_) throw DeviceError("the sample rate changes within the file");
      inputSamples_ += static_cast<std::uint64_t>(frame_->nb_samples);
      // The header may understate the length; what arrives is what counts.
      checkLength(static_cast<double>(inputSamples_) / inputRate_);
      // `extended_data` points to every plane, including those of planar audio with more channels
      // than the frame's fixed `data` array can hold.
      resample(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
      av_frame_unref(frame_.get());
    }
  }

  void setUpResampler(const AVFrame& frame) {
    inputRate_ = frame.sample_rate;
    if (inputRate_ <= 0) throw DeviceError("the file gives no sample rate");
    AVChannelLayout in{};
    // av_channel_layout_check returns 0 for an invalid layout. In that case, or when the order is
    // unspecified, the usual layout for the channel count is used.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame.ch_layout) == 0) {
      av_channel_layout_default(&in, frame.ch_layout.nb_channels);
    } else {
      av_channel_layout_copy(&in, &frame.ch_layout);
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels_);
    SwrContext* swr = nullptr;
    // Output is packed 32-bit float, so the channels lie interleaved in `out_`.
    int rc = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, rate_, &in,
                                 static_cast<AVSampleFormat>(frame.format), inputRate_, 0, nullptr);
    swr_.reset(swr);
    const int inputChannels = in.nb_channels;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (rc < 0 || !swr) throw DeviceError(ffmpegError("cannot set up resampling", rc));
    if (inputChannels > 1 && channels_ == 1) {
      // Down-mix to one channel as the mean of all channels, so full-scale stereo stays in range.
      std::vector<double> matrix(static_cast<std::size_t>(inputChannels), 1.0 / inputChannels);
      // Must come before swr_init, which fixes the mixing. The matrix has one row for the single
      // output channel, so six input channels are weighted 1/6 each.
      swr_set_matrix(swr, matrix.data(), inputChannels);
    }
    rc = swr_init(swr);
    if (rc < 0) throw DeviceError(ffmpegError("cannot set up resampling", rc));
  }

  // Appends converted samples to `out_`: it grows the vector by an upper bound, lets swr_convert
  // write into the new part, then cuts it back to what was made. A null `input` flushes the
  // samples held inside the resampler.
  void resample(const std::uint8_t** input, int count) {
    for (;;) {
      // Counted in samples per channel, so it is multiplied by the channel count wherever the
      // vector is sized. The extra 32 keep the room above zero when the estimate is zero.
      const int room = swr_get_out_samples(swr_.get(), count) + 32;
      const std::size_t at = out_.size();
      // Checked before the vector grows, so the limit also bounds memory. The slack of 4096 allows
      // for `room` being an upper bound that is trimmed afterwards.
      if (at + static_cast<std::size_t>(room) * static_cast<std::size_t>(channels_) > kMaxOutputSamples + 4096) {
        throw DeviceError("the sound is too long for the keyboard's sample rate");
      }
      out_.resize(at + static_cast<std::size_t>(room) * static_cast<std::size_t>(channels_));
      auto* target = reinterpret_cast<std::uint8_t*>(out_.data() + at);
      const int made = swr_convert(swr_.get(), &target, room, input, count);
      if (made < 0) throw DeviceError(ffmpegError("resampling failed", made));
      out_.resize(at + static_cast<std::size_t>(made) * static_cast<std::size_t>(channels_));
      // Flushing ends when nothing more comes out; a frame is converted in one call.
      if (input || made == 0) return;
    }
  }

  MemorySource source_;
  int rate_;
  int channels_;
  // Members are destroyed in reverse order, so the format is closed before the I/O context it
  // reads through, and that goes before the `source_` it points to. Keep this order.
  std::unique_ptr<AVIOContext, IoDeleter> io_;
  std::unique_ptr<AVFormatContext, FormatDeleter> format_;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
  std::unique_ptr<SwrContext, SwrDeleter> swr_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  int stream_ = -1;
  int inputRate_ = 0;
  std::uint64_t inputSamples_ = 0;
  std::vector<float> out_;
};

// Writes the low byte first, as WAV requires, whatever the machine's byte order. Bits above the
// lowest 16 are dropped.
void put16(proto::Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(proto::Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Has no bounds check of its own, so the caller must know that both bytes exist.
std::uint32_t get16(proto::ByteView b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t get32(proto::ByteView b, std::size_t at) { return get16(b, at) | (get16(b, at + 2) << 16); }

// Math.round: halves go up.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

// Triangular-ish dither from a fixed linear congruential generator, so that a file converts to
// the same bytes every time.
class Dither {
 public:
  // The amplitude is about one output step: 1/128 for 8 bits, 1/2048 for 12 and 1/32768 for 16.
  explicit Dither(int depth) : amplitude_(std::ldexp(1.0, -(depth - 1))) {}
  double next() {
    // The state stays below 2^31, so the product fits in 64 bits. The first state is 12345, the
    // same for every new object.
    state_ = (state_ * 1103515245u + 12345u) % 2147483648u;
    const double r = (2.0 * static_cast<double>(state_) / 2147483647.0 - 1.0) * amplitude_;
    // Adding half of the previous value keeps the result within one and a half times the
    // amplitude.
    const double value = r + previous_ / 2;
    previous_ = r;
    return value;
  }

 private:
  double amplitude_;
  std::uint64_t state_ = 0;
  double previous_ = 0;
};

std::string unsupportedDepth(int depth) {
  return "the keyboard takes 8, 12 or 16-bit samples, not " + std::to_string(depth) + "-bit";
}

// Leaves samples up to 0.95 alone and bends louder ones smoothly towards 1.0 instead of cutting
// them off: 1.0 becomes about 0.973. Negative samples are treated as a mirror image.
double softLimit(double s) {
  const double magnitude = std::fabs(s);
  if (magnitude <= 0.95) return s;
  const double limited = 0.95 + 0.05 * std::tanh((magnitude - 0.95) * 10);
  return s < 0 ? -limited : limited;
}

}  // namespace

// Either a known type or a known file ending is enough, so "SONG.MP3" passes with an unknown type.
// The type must match exactly, while the ending ignores case. A file of exactly `limit` bytes is
// accepted, and the content is not looked at.
void validateAudioFile(std::uint64_t size, std::string_view type, std::string_view name, std::uint64_t limit) {
  if (size > limit) throw DeviceError(std::string(kFileTooLargeText) + megabytes(limit) + "MB");
  static constexpr std::array<std::string_view, 4> types = {"audio/wav", "audio/mp3", "audio/aac", "audio/mpeg"};
  static constexpr std::array<std::string_view, 4> endings = {".wav", ".mp3", ".aac", ".m4a"};
  const bool knownType = std::find(types.begin(), types.end(), type) != types.end();
  const bool knownName =
      std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return endsWithNoCase(name, e); });
  if (!knownType && !knownName) throw DeviceError(kUnsupportedFormatText);
}

std::vector<float> decodeAudio(proto::ByteView file, int sampleRate, int channels) {
  quietFfmpeg();
  if (sampleRate <= 0 || sampleRate > 384000) throw DeviceError("sample rate " + std::to_string(sampleRate) + " is out of range");
  if (channels < 1 || channels > 8) throw DeviceError("channel count " + std::to_string(channels) + " is out of range");
  AudioDecoder decoder(file, sampleRate, channels);
  return decoder.run();
}

proto::Bytes encodeKeyboardWav(const std::vector<float>& samples, int sampleRate, int sampleDepth, int channels) {
  const int depth = sampleDepth;
  if (!isKeyboardDepth(depth)) throw DeviceError(unsupportedDepth(depth));
  // 12-bit samples take two bytes each, like 16-bit ones.
  const std::size_t bytesPerSample = depth == 8 ? 1 : 2;
  const std::uint64_t dataSize = samples.size() * bytesPerSample;
  // WAV sizes are 32-bit fields, so header and data together must fit in one.
  if (dataSize > std::numeric_limits<std::uint32_t>::max() - kWavHeaderSize) {
    throw DeviceError("the sound is too long for a WAV file");
  }
  proto::Bytes wav(kWavHeaderSize + dataSize);
  const auto blockSize = static_cast<std::uint32_t>(channels * bytesPerSample);
  std::memcpy(wav.data(), "RIFF", 4);
  // The RIFF size leaves out the tag and the size field itself, hence the minus 8.
  put32(wav, 4, static_cast<std::uint32_t>(wav.size() - 8));
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  put32(wav, 16, 16);
  put16(wav, 20, 1);
  put16(wav, 22, static_cast<std::uint32_t>(channels));
  put32(wav, 24, static_cast<std::uint32_t>(sampleRate));
  put32(wav, 28, static_cast<std::uint32_t>(sampleRate) * blockSize);
  put16(wav, 32, blockSize);
  put16(wav, 34, static_cast<std::uint32_t>(depth));
  std::memcpy(wav.data() + 36, "data", 4);
  put32(wav, 40, static_cast<std::uint32_t>(dataSize));

  Dither dither(depth);
  std::size_t at = kWavHeaderSize;
  for (const float sample : samples) {
    // Limiting comes before dithering, so the sum can still pass 1.0 slightly; the clamps below
    // catch that before the narrowing casts.
    const double s = softLimit(sample) + dither.next();
    if (depth == 16) {
      // 16-bit samples are signed. Full scale 1.0 maps to 32767, and the cast to unsigned keeps
      // the bit pattern for put16.
      const auto v = static_cast<std::int16_t>(std::clamp(roundHalfUp(s * 32767), -32768.0, 32767.0));
      put16(wav, at, static_cast<std::uint16_t>(v));
      at += 2;
    } else if (depth == 12) {
      // 12-bit samples are written unsigned in the low bits of the two bytes. A level of 0 gives
      // 2047.5, which rounds to 2048.
      put16(wav, at, static_cast<std::uint32_t>(std::clamp(roundHalfUp((s + 1) * 2047.5), 0.0, 4095.0)));
      at += 2;
    } else {
      // 8-bit samples are unsigned as well, so a level of 0 lands on 128.
      wav[at++] = static_cast<std::uint8_t>(std::clamp(roundHalfUp((s + 1) * 127.5), 0.0, 255.0));
    }
  }
  return wav;
}

// The cheap checks on depth, size and header run before FFmpeg sees the file. A failure in any
// step is logged and rethrown as a DeviceError with the same leading text, so callers have one
// kind of error to handle.
proto::Bytes convertToKeyboardWav(proto::ByteView file, int sampleRate, int sampleDepth, int channels) {
  try {
    if (!isKeyboardDepth(sampleDepth)) throw DeviceError(unsupportedDepth(sampleDepth));
    if (file.size() > kAudioFileLimit) throw DeviceError(std::string(kFileTooLargeText) + megabytes(kAudioFileLimit) + "MB");
    // A RIFF/WAVE file without a readable format chunk still reaches FFmpeg's WAV reader, which
    // reserves whatever a LIST entry declares; a chunk running past the end is refused for it too.
    if (const WavHeader h = readWavHeader(file); h.riff || h.chunkPastEnd) {
      if (const std::string problem = wavHeaderProblem(h); !problem.empty()) throw DeviceError(problem);
    }
    const std::vector<float> samples = decodeAudio(file, sampleRate, channels);
    return encodeKeyboardWav(samples, sampleRate, sampleDepth, channels);
  } catch (const std::exception& e) {
    const std::string text = std::string(kConversionFailedText) + e.what();
    logLine(text);
    throw DeviceError(text);
  }
}

// Walks the chunks after the 12-byte RIFF/WAVE signature and stops at the first data chunk, so a
// format chunk placed after the data is not seen. It does not throw for a bad header; callers
// judge the returned fields.
WavHeader readWavHeader(proto::ByteView file) {
  WavHeader h;
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    return h;
  }
  bool haveFormat = false;
  bool haveData = false;
  std::size_t at = 12;
  while (at + 8 <= file.size() && !haveData) {
    const std::uint32_t size = get32(file, at + 4);
    const std::size_t body = at + 8;
    // The loop condition guarantees that `body` is not past the end, so the subtraction cannot
    // wrap.
    const std::size_t present = std::min<std::size_t>(size, file.size() - body);
    // The first format chunk counts; a later one is stepped over like an unknown chunk.
    if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && !haveFormat) {
      if (present < 16) return h;
      haveFormat = true;
      h.format = static_cast<int>(get16(file, body));
      h.channels = static_cast<int>(get16(file, body + 2));
      // Capped at the largest int, so an absurd rate stays positive and is refused by the range
      // check instead of turning negative.
      h.sampleRate = static_cast<int>(std::min<std::uint32_t>(get32(file, body + 4), 0x7FFFFFFF));
      h.byteRate = get32(file, body + 8);
      h.blockAlign = static_cast<int>(get16(file, body + 12));
      h.bitsPerSample = static_cast<int>(get16(file, body + 14));
    } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
      haveData = true;
      h.dataSize = size;
      h.dataOffset = body;
      h.dataPresent = present;
    }
    // A short data chunk is not flagged here; it shows as `dataPresent` below `dataSize`.
    if (!haveData && present < size) h.chunkPastEnd = true;
    // Chunks are padded to an even length.
    at = body + static_cast<std::size_t>(size) + (size & 1);
  }
  // `riff` means that a format chunk was read, not just that the signature matched. `valid` also
  // needs a data chunk and format 1, plain PCM.
  h.riff = haveFormat;
  h.valid = haveFormat && haveData && h.format == 1;
  return h;
}

// Returns the first problem as text, or an empty string when there is none. The overrun comes
// first because the other fields may not have been filled in when it is set.
std::string wavHeaderProblem(const WavHeader& h) {
  if (h.chunkPastEnd) return "the WAV file is damaged: a chunk declares more bytes than the file holds";
  if (h.channels < 1 || h.channels > kMaxChannels) {
    return "a WAV file with " + std::to_string(h.channels) + " channels is not real sound";
  }
  if (h.sampleRate < kMinSampleRate || h.sampleRate > kMaxSampleRate) {
    return "a WAV file at " + std::to_string(h.sampleRate) + " Hz is not real sound (" + std::to_string(kMinSampleRate) +
           " to " + std::to_string(kMaxSampleRate) + " Hz)";
  }
  static constexpr int pcmWidths[] = {8, 12, 16, 20, 24, 32};
  const bool pcmWidth = std::find(std::begin(pcmWidths), std::end(pcmWidths), h.bitsPerSample) != std::end(pcmWidths);
  // The list of widths binds only format 1. Other formats may give unusual widths, up to 64 bits.
  if (h.bitsPerSample > 64 || (h.format == 1 && !pcmWidth)) {
    return "a WAV file of " + std::to_string(h.bitsPerSample) + "-bit samples is not real sound";
  }
  return {};
}

bool isKeyboardDepth(int sampleDepth) { return sampleDepth == 8 || sampleDepth == 12 || sampleDepth == 16; }

// Accepts a file that already suits the keyboard and returns it with the plain header. The checks
// build on one another, so their order matters: the later ones divide by and copy with values the
// earlier ones have confirmed.
proto::Bytes keyboardVoiceFile(proto::ByteView file) {
  const WavHeader h = readWavHeader(file);
  if (!h.valid) throw DeviceError("not a PCM WAV file");
  if (const std::string problem = wavHeaderProblem(h); !problem.empty()) throw DeviceError(problem);
  if (h.channels != 1) throw DeviceError("the keyboard plays one channel; the file has " + std::to_string(h.channels));
  if (!isKeyboardDepth(h.bitsPerSample)) {
    throw DeviceError("the keyboard plays 8, 12 or 16-bit samples; the file has " + std::to_string(h.bitsPerSample));
  }
  const int bytesPerSample = h.bitsPerSample == 8 ? 1 : 2;
  // At 16000 Hz, mono 12-bit or 16-bit sound needs a block size of 2 and a byte rate of 32000.
  if (h.blockAlign != h.channels * bytesPerSample || h.byteRate != static_cast<std::uint32_t>(h.sampleRate) * h.blockAlign) {
    throw DeviceError("the WAV header's block size or byte rate does not match its format");
  }
  if (h.dataSize == 0) throw DeviceError("the WAV file holds no sound");
  if (h.dataPresent < h.dataSize) throw DeviceError("the WAV file is cut short: its data chunk declares more bytes than follow");
  // The block size was matched above and is at least 1, so the remainder is defined.
  if (h.dataSize % static_cast<std::uint32_t>(h.blockAlign) != 0) throw DeviceError("the WAV data ends inside a sample");
  // With the data right behind a plain header and nothing after it, the file is returned byte for
  // byte. Otherwise a new header is built, and other chunks and trailing bytes are left out.
  if (h.dataOffset == kWavHeaderSize && file.size() == kWavHeaderSize + h.dataSize) return {file.begin(), file.end()};
  proto::Bytes out(kWavHeaderSize + h.dataSize);
  std::memcpy(out.data(), "RIFF", 4);
  put32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  put32(out, 16, 16);
  put16(out, 20, 1);
  put16(out, 22, static_cast<std::uint32_t>(h.channels));
  put32(out, 24, static_cast<std::uint32_t>(h.sampleRate));
  put32(out, 28, h.byteRate);
  put16(out, 32, static_cast<std::uint32_t>(h.blockAlign));
  put16(out, 34, static_cast<std::uint32_t>(h.bitsPerSample));
  std::memcpy(out.data() + 36, "data", 4);
  put32(out, 40, h.dataSize);
  // The check of `dataPresent` above ensures that this many bytes really follow `dataOffset`.
  std::memcpy(out.data() + kWavHeaderSize, file.data() + h.dataOffset, h.dataSize);
  return out;
}

}  // namespace quorvex::media
