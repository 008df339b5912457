#pragma once
// Field codecs shared by every protocol module: byte order, report padding, exact decimals.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "device/frame/report.h"

namespace quorvex::proto {

constexpr std::uint8_t lowByte(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
constexpr std::uint8_t highByte(std::uint32_t v) { return static_cast<std::uint8_t>((v >> 8) & 0xFF); }

std::array<std::uint8_t, 2> u16le(std::uint32_t v);
constexpr std::uint16_t readU16le(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::uint16_t>(high * 256 + low);
}
// One 16-bit value per pair of bytes (low byte first); a lone last byte stands for itself.
std::vector<std::uint16_t> u16leArray(ByteView bytes);
std::array<std::uint8_t, 4> u32le(std::uint32_t v);
// Unsigned: a top byte of 128 or more gives a value above 2^31, never a negative one.
constexpr std::uint32_t readU32le(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return static_cast<std::uint32_t>(b0) | (static_cast<std::uint32_t>(b1) << 8) |
         (static_cast<std::uint32_t>(b2) << 16) | (static_cast<std::uint32_t>(b3) << 24);
}

// The value of the two or four bytes from `i` on, low byte first; bytes past the end read as 0
// (a short reply decodes as zeros, as `at` reads it).
std::uint16_t u16leAt(ByteView bytes, std::size_t i);
std::uint32_t u32leAt(ByteView bytes, std::size_t i);
// Writes `v` low byte first from `i` on; a value that does not fit whole is not written, so a
// field past the report's end is dropped rather than cut.
void putU16le(std::span<std::uint8_t> bytes, std::size_t i, std::uint32_t v);
void putU32le(std::span<std::uint8_t> bytes, std::size_t i, std::uint32_t v);
// Appends `v` low byte first.
void appendU16le(Bytes& out, std::uint32_t v);
void appendU32le(Bytes& out, std::uint32_t v);

// A 64-byte report holding `values` from byte 0 (each value's low eight bits) and zeros after
// them; values past byte 63 are dropped.
Report buildReport(std::span<const int> values);
Report buildReport(std::initializer_list<int> values);
Report buildReport(ByteView values);

// The first 21 elements (the first key row).
template <class T>
std::vector<T> firstRow(const std::vector<T>& values) {
  return std::vector<T>(values.begin(), values.begin() + std::min<std::size_t>(21, values.size()));
}

// Exact decimal arithmetic: both operands are read from their shortest decimal form, the
// operation runs with 20 significant digits, and the result is rounded to `places` decimals with
// ties away from zero. `operation` is "add", "subtract", "multiply" or "divide"; anything else
// throws DeviceError("不支持的运算类型"). Division by zero throws DeviceError as well.
double exactDecimal(std::string_view operation, double a, double b, int places = 3);

}  // namespace quorvex::proto
