/*
 * Produces media inputs in two ways: GIF and WAV data comes back as a byte vector, while encoded
 * audio goes straight to a path. GIF frames are plain descriptions that the writer passes to
 * giflib, whose output callback appends each encoded chunk to the returned vector. The 16-bit sine
 * samples suit the WAV writer; the FFmpeg path computes its own float tone. The functions share no
 * state, so they can be called in any order.
 */
#pragma once
// Small media files made on the spot for tests and benchmarks: GIFs written with giflib's
// encoder, WAV files written by hand, compressed audio written with FFmpeg's encoders.
#include <gif_lib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvex::testing {

using Rgb = std::array<std::uint8_t, 3>;

struct GifFrameSpec {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  // Needs at least width * height entries, as the writer reads rows straight from it.
  std::vector<std::uint8_t> indices;  // width x height colour indices, row by row
  int transparent = NO_TRANSPARENT_COLOR;
  int disposal = DISPOSAL_UNSPECIFIED;
  // Hundredths of a second, so 10 means 100 ms.
  int delayCs = 10;
  // Changes only the order rows are written in; `indices` stays top to bottom.
  bool interlace = false;
};

// A frame of one colour index covering the whole picture.
inline GifFrameSpec solidFrame(int width, int height, std::uint8_t index) {
  GifFrameSpec f;
  f.width = width;
  f.height = height;
  f.indices.assign(static_cast<std::size_t>(width) * height, index);
  return f;
}

namespace detail {
// giflib's write callback: `UserData` is the vector given to EGifOpen, and returning the full size
// reports success.
inline int appendOutput(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}
}  // namespace detail

// A GIF89a file of `width` x `height` with global colour table `palette` (its size a power of 2).
inline std::vector<std::uint8_t> writeGif(int width, int height, const std::vector<Rgb>& palette,
                                          const std::vector<GifFrameSpec>& frames) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, detail::appendOutput, &error);
  if (!gif) throw std::runtime_error("EGifOpen failed");
  std::vector<GifColorType> colours;
  for (const auto& c : palette) colours.push_back({c[0], c[1], c[2]});
  // Gives null when the colour count is not a power of 2, for example 3; `ok` then starts false
  // and the function throws after cleaning up.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  EGifSetGifVersion(gif, true);
  bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  for (const auto& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.DelayTime = f.delayCs;
    gcb.TransparentColor = f.transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&gcb, extension);
    // The graphics control block applies to the image that follows, so it must come before the
    // image descriptor.
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr) == GIF_OK;
    std::vector<int> rows;
    // giflib takes interlaced rows in file order, so they are reordered here: a height of 10 gives
    // 0 8, 4, 2 6, 1 3 5 7 9.
    const int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (f.interlace ? 4 : 1); ++pass) {
      for (int y = f.interlace ? offsets[pass] : 0; y < f.height; y += f.interlace ? steps[pass] : 1) rows.push_back(y);
    }
    for (int y : rows) {
      auto* line = const_cast<GifPixelType*>(f.indices.data() + static_cast<std::size_t>(y) * f.width);
      ok = ok && EGifPutLine(gif, line, f.width) == GIF_OK;
    }
  }
  // The close stands left of `&& ok` so that it runs, and releases `gif`, even after an earlier
  // failure.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("writing the GIF failed");
  return out;
}

// A 16-bit PCM WAV file of interleaved `samples`.
inline std::vector<std::uint8_t> writeWav16(int rate, int channels, const std::vector<std::int16_t>& samples) {
  const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> w(44 + dataSize);
  // Stores the low `bytes` bytes of `v`, least significant first.
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) w[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::memcpy(w.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 100 samples give 200 data bytes and 236 here.
  put(4, 36 + dataSize, 4);
  std::memcpy(w.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, static_cast<std::uint32_t>(channels), 2);
  put(24, static_cast<std::uint32_t>(rate), 4);
  // Bytes per second: 44100 Hz stereo gives 176400.
  put(28, static_cast<std::uint32_t>(rate * channels * 2), 4);
  put(32, static_cast<std::uint32_t>(channels * 2), 2);
  put(34, 16, 2);
  std::memcpy(w.data() + 36, "data", 4);
  put(40, dataSize, 4);
  for (std::size_t i = 0; i < samples.size(); ++i) put(44 + 2 * i, static_cast<std::uint16_t>(samples[i]), 2);
  return w;
}

// Interleaved samples of a sine tone, the same in every channel.
inline std::vector<std::int16_t> sineSamples(int rate, int channels, double seconds, double frequency,
                                             double amplitude) {
  // Counted per channel: 0.5 s at 44100 Hz is 22050, or 44100 stored values in stereo.
  const auto count = static_cast<std::size_t>(std::llround(rate * seconds));
  std::vector<std::int16_t> s;
  s.reserve(count * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < count; ++i) {
    // `amplitude` is a fraction of full scale and must stay within 1 to fit 16 bits.
    const auto v = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
    for (int c = 0; c < channels; ++c) s.push_back(v);
  }
  return s;
}

inline bool hasAudioEncoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

// Writes a sine tone to `path` with encoder `encoder` (e.g. "libmp3lame" for .mp3, "aac" for
// .m4a); the container follows the file's ending. Throws std::runtime_error on failure.
inline void writeEncodedTone(const std::string& path, const char* encoder, int rate, int channels, double seconds,
                             double frequency, double amplitude) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) throw std::runtime_error(std::string("no encoder ") + encoder);
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, nullptr, path.c_str()) < 0) throw std::runtime_error("no muxer");
  AVStream* stream = avformat_new_stream(fmt, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  // Planar float, matching the per-channel fill below; an encoder that rejects it fails to open.
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = rate;
  av_channel_layout_default(&c->ch_layout, channels);
  c->bit_rate = 96000;
  c->time_base = {1, rate};
  // Must be set before the encoder opens, for containers that keep codec setup data in their
  // header.
  if (fmt->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  bool ok = avcodec_open2(c, codec, nullptr) >= 0;
  ok = ok && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
  stream->time_base = c->time_base;
  ok = ok && avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(fmt, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (ok && avcodec_receive_packet(c, packet) == 0) {
      // Writing the header may have changed the stream's time base, so timestamps are converted
      // from sample counts.
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ok = av_interleaved_write_frame(fmt, packet) >= 0;
    }
  };
  const auto total = static_cast<std::int64_t>(std::llround(rate * seconds));
  // Known only once the encoder is open; 0 means it sets no fixed size.
  const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
  AVFrame* frame = av_frame_alloc();
  for (std::int64_t at = 0; ok && at < total; at += frameSize) {
    // The last frame may be short: 44100 samples in frames of 1024 leave 68.
    frame->nb_samples = static_cast<int>(std::min<std::int64_t>(frameSize, total - at));
    frame->format = c->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int ch = 0; ok && ch < channels; ++ch) {
      auto* plane = reinterpret_cast<float*>(frame->data[ch]);
      for (int i = 0; i < frame->nb_samples; ++i) {
        // Using `at + i` keeps the phase continuous across frames.
        plane[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * double(at + i) / rate));
      }
    }
    frame->pts = at;
    ok = ok && avcodec_send_frame(c, frame) >= 0;
    // Also resets the frame's fields, which is why each round sets them again.
    av_frame_unref(frame);
    drain();
  }
  // A null frame tells the encoder to release delayed packets, which must be drained before the
  // trailer.
  if (ok) avcodec_send_frame(c, nullptr);
  drain();
  if (ok) ok = av_write_trailer(fmt) >= 0;
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&c);
  avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  if (!ok) throw std::runtime_error("writing " + path + " failed");
}

}  // namespace quorvex::testing
