#pragma once
// Brotli compression for the asset table: the build tool compresses, the host decompresses.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex::host {

// Throws std::runtime_error when the encoder fails.
std::string brotliCompress(std::string_view data, int quality = 11);
// Decompresses a whole stream. Throws std::runtime_error for corrupt or truncated data.
// `sizeHint` reserves the output up front.
std::string brotliDecompress(std::string_view data, std::size_t sizeHint = 0);
// Up to `limit` leading bytes of the decompressed stream, decoding no more than that; empty for
// corrupt data.
std::string brotliDecompressPrefix(std::string_view data, std::size_t limit);

}  // namespace quorvex::host
