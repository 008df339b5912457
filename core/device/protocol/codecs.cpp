#include "device/protocol/codecs.h"

#include <algorithm>

namespace quorvex::proto {

std::array<std::uint8_t, 2> u16le(std::uint32_t v) { return {lowByte(v), highByte(v)}; }

std::vector<std::uint16_t> u16leArray(ByteView bytes) {
  std::vector<std::uint16_t> out;
  out.reserve((bytes.size() + 1) / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    out.push_back(i + 1 < bytes.size() ? readU16le(bytes[i], bytes[i + 1]) : bytes[i]);
  }
  return out;
}

std::array<std::uint8_t, 4> u32le(std::uint32_t v) {
  return {lowByte(v), highByte(v), lowByte(v >> 16), lowByte(v >> 24)};
}

Report buildReport(std::span<const int> values) {
  Report r{};
  const std::size_t n = std::min(values.size(), kReportSize);
  for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<std::uint8_t>(values[i] & 0xFF);
  return r;
}

Report buildReport(std::initializer_list<int> values) {
  return buildReport(std::span<const int>(values.begin(), values.size()));
}

Report buildReport(ByteView values) {
  Report r{};
  std::copy_n(values.begin(), std::min(values.size(), kReportSize), r.begin());
  return r;
}

}  // namespace quorvex::proto
