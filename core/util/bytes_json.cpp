/*
 * Converts bytes to and from their JSON forms. bytesFromJson accepts binary values, Base64 strings
 * and number lists, and leaves strings to base64Decode, whose table is derived from the same
 * alphabet the encoder uses.
 */
#include "util/bytes_json.h"

#include <array>

#include "util/errors.h"

namespace quorvex {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet map to -1, including '=', so padding anywhere but the end is
// refused.
constexpr std::array<int, 256> decodeTable() {
  std::array<int, 256> t{};
  for (int& v : t) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return t;
}

}  // namespace

std::string base64Encode(ByteView bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes from the top: 1, 2, 3 gives 0, 16, 8,
    // 3, or "AQID".
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s : {18, 12, 6, 0}) out += kAlphabet[(v >> s) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two left-over bytes are padded with zero bits: 0xFF alone gives indexes 63 and 48, so
    // "/w==".
    std::uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

Bytes base64Decode(std::string_view text) {
  static constexpr std::array<int, 256> table = decodeTable();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One character left over carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) throw DeviceError("Base64 data has a stray last character");
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = table[static_cast<unsigned char>(c)];
    if (v < 0) throw DeviceError("Base64 data holds an invalid character");
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // Old bits stay in acc and the mask drops them. For "/w", acc is 4080 with 12 bits; shifting
    // by 4 gives 255, and the last 4 bits are discarded.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

Bytes bytesFromJson(const nlohmann::json& value, std::string_view what) {
  if (value.is_binary()) return value.get_binary();
  if (value.is_string()) {
    try {
      return base64Decode(value.get_ref<const std::string&>());
    } catch (const DeviceError& e) {
      // Rethrown to put the argument's name before the cause.
      throw DeviceError(std::string(what) + ": " + e.what());
    }
  }
  if (!value.is_array()) throw DeviceError(std::string(what) + ": expected a list of bytes or a Base64 string");
  Bytes out;
  out.reserve(value.size());
  for (const auto& v : value) {
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255) {
      throw DeviceError(std::string(what) + ": every byte must be a whole number from 0 to 255");
    }
    out.push_back(static_cast<std::uint8_t>(v.get<int>()));
  }
  return out;
}

// Gives a JSON list of numbers, not a binary value or Base64.
nlohmann::json bytesToJson(ByteView bytes) { return nlohmann::json(Bytes(bytes.begin(), bytes.end())); }

}  // namespace quorvex
