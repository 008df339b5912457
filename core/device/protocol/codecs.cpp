/*
 * Converts between integers and little-endian bytes, and builds zero-padded 64-byte reports. Reads
 * past the end give zeros and writes that do not fit are dropped, so callers need no length checks
 * of their own.
 */
#include "device/protocol/codecs.h"

#include <algorithm>

namespace quorvex::proto {

// Bits above the low 16 are lost: 70000 is stored as 4464, bytes 0x70 0x11.
std::array<std::uint8_t, 2> u16le(std::uint32_t v) { return {lowByte(v), highByte(v)}; }

std::vector<std::uint16_t> u16leArray(ByteView bytes) {
  std::vector<std::uint16_t> out;
  out.reserve((bytes.size() + 1) / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Bytes 1, 2, 3 give 513 (2 * 256 + 1) and then 3.
    out.push_back(i + 1 < bytes.size() ? readU16le(bytes[i], bytes[i + 1]) : bytes[i]);
  }
  return out;
}

std::array<std::uint8_t, 4> u32le(std::uint32_t v) {
  return {lowByte(v), highByte(v), lowByte(v >> 16), lowByte(v >> 24)};
}

namespace {

// Byte i + k, 0 past the end; i + k is never formed, so no offset wraps round.
std::uint8_t byteAfter(ByteView bytes, std::size_t i, std::size_t k) {
  // The first test must come first: it keeps the unsigned subtraction from wrapping when `i` lies
  // past the end.
  return i < bytes.size() && bytes.size() - i > k ? bytes[i + k] : 0;
}

}  // namespace

std::uint16_t u16leAt(ByteView bytes, std::size_t i) { return readU16le(byteAfter(bytes, i, 0), byteAfter(bytes, i, 1)); }

std::uint32_t u32leAt(ByteView bytes, std::size_t i) {
  return readU32le(byteAfter(bytes, i, 0), byteAfter(bytes, i, 1), byteAfter(bytes, i, 2), byteAfter(bytes, i, 3));
}

namespace {

template <std::size_t N>
void putAt(std::span<std::uint8_t> bytes, std::size_t i, const std::array<std::uint8_t, N>& value) {
  // All or nothing: in a 64-byte report four bytes fit at 60, but at 61 only three are left and
  // nothing is written.
  if (i > bytes.size() || bytes.size() - i < N) return;
  std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

void putU16le(std::span<std::uint8_t> bytes, std::size_t i, std::uint32_t v) { putAt(bytes, i, u16le(v)); }
void putU32le(std::span<std::uint8_t> bytes, std::size_t i, std::uint32_t v) { putAt(bytes, i, u32le(v)); }

void appendU16le(Bytes& out, std::uint32_t v) {
  const auto b = u16le(v);
  out.insert(out.end(), b.begin(), b.end());
}

void appendU32le(Bytes& out, std::uint32_t v) {
  const auto b = u32le(v);
  out.insert(out.end(), b.begin(), b.end());
}

Report buildReport(std::span<const int> values) {
  Report r{};
  const std::size_t n = std::min(values.size(), kReportSize);
  // The mask keeps the low eight bits, so -1 becomes 255 and 300 becomes 44.
  for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<std::uint8_t>(values[i] & 0xFF);
  return r;
}

Report buildReport(std::initializer_list<int> values) {
  // The span only views the list, which lives until this call returns.
  return buildReport(std::span<const int>(values.begin(), values.size()));
}

Report buildReport(ByteView values) {
  Report r{};
  std::copy_n(values.begin(), std::min(values.size(), kReportSize), r.begin());
  return r;
}

}  // namespace quorvex::proto
