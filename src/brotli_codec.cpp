/*
 * Wraps the Brotli library behind three calls on whole buffers: compress, decompress everything,
 * and decompress a leading part. The two full-stream calls report failure with exceptions, while
 * the prefix call turns a failed decode into an empty string. No state outlives a call, as
 * decoding creates its own decoder instance and frees it on return or throw.
 */
#include "src/brotli_codec.h"

#include <memory>
#include <stdexcept>

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace quorvex::host {

std::string brotliCompress(std::string_view data, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  if (out.empty()) out.resize(16);
  // In and out: the encoder reads the buffer's capacity here and writes back the compressed
  // length, to which the string is then cut.
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                        reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// Decodes into `out` until the stream ends or `limit` bytes came out; true when the stream is sound
// so far (finished, or stopped at the limit).
bool decode(std::string_view data, std::size_t limit, std::string& out) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw std::runtime_error("Brotli decoder unavailable");
  std::size_t availIn = data.size();
  const auto* nextIn = reinterpret_cast<const std::uint8_t*>(data.data());
  std::uint8_t chunk[16384];
  while (out.size() < limit) {
    // The last piece is cut to what remains: a limit of 20000 takes 16384 bytes, then at most
    // 3616. A limit of 0 skips the loop and counts as sound.
    std::size_t availOut = std::min(sizeof chunk, limit - out.size());
    std::uint8_t* nextOut = chunk;
    const std::size_t room = availOut;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(decoder.get(), &availIn, &nextIn, &availOut, &nextOut, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), room - availOut);
    // A stream that ends before the limit must also use up the input, so bytes after its end make
    // it unsound.
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return availIn == 0;
    if (r == BROTLI_DECODER_RESULT_ERROR) return false;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return false;  // truncated
  }
  return true;
}

}  // namespace

std::string brotliDecompress(std::string_view data, std::size_t sizeHint) {
  std::string out;
  out.reserve(sizeHint);
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) throw std::runtime_error("Brotli decoder unavailable");
  std::size_t availIn = data.size();
  const auto* nextIn = reinterpret_cast<const std::uint8_t*>(data.data());
  std::uint8_t chunk[65536];
  for (;;) {
    std::size_t availOut = sizeof chunk;
    std::uint8_t* nextOut = chunk;
    // The whole input is offered on the first pass, so a request for more input means truncation,
    // and an empty input fails that way too. A full chunk matches none of the results below and
    // simply loops with the chunk emptied.
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(decoder.get(), &availIn, &nextIn, &availOut, &nextOut, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - availOut);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (availIn != 0) throw std::runtime_error("Brotli data has trailing bytes");
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_ERROR) throw std::runtime_error("Brotli data is corrupt");
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) throw std::runtime_error("Brotli data is truncated");
  }
}

std::string brotliDecompressPrefix(std::string_view data, std::size_t limit) {
  std::string out;
  // Bytes decoded before the error are thrown away, so a caller cannot mistake them for a good
  // prefix.
  if (!decode(data, limit, out)) return {};
  return out;
}

}  // namespace quorvex::host
