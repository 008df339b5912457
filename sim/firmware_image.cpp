/*
 * Builds and checks firmware images. makeFirmwareImage lays out header, payload and checksum,
 * checkFirmwareImage verifies the same layout in reverse, and both rely on crc32, so a change to
 * the layout has to reach both.
 */
#include "sim/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "device/protocol/codecs.h"

namespace quorvex::sim {

namespace {
constexpr std::array<std::uint8_t, 4> kMagic = {'Q', 'V', 'F', 'W'};
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kCrcSize = 4;

// Runs each byte value through eight shift steps: 128 becomes 1 after seven, and the eighth gives
// 0xEDB88320.
std::array<std::uint32_t, 256> crcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
}  // namespace

std::uint32_t crc32(proto::ByteView bytes) {
  static const std::array<std::uint32_t, 256> table = crcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

proto::Bytes makeFirmwareImage(const std::array<std::uint8_t, 4>& version, std::size_t size) {
  if (size < kFirmwareImageMinSize) {
    throw std::invalid_argument("a firmware image needs at least " + std::to_string(kFirmwareImageMinSize) + " bytes");
  }
  proto::Bytes image(size);
  std::copy(kMagic.begin(), kMagic.end(), image.begin());
  std::copy(version.begin(), version.end(), image.begin() + kVersionAt);
  // The seed must not be zero, or the shifts and XORs below would yield only zeros. Being fixed,
  // it makes images repeatable.
  std::uint32_t x = 0x2545F491u;
  for (std::size_t i = kVersionAt + version.size(); i < size - kCrcSize; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    image[i] = static_cast<std::uint8_t>(x);
  }
  proto::putU32le(image, size - kCrcSize, crc32(proto::ByteView(image).first(size - kCrcSize)));
  return image;
}

std::optional<std::array<std::uint8_t, 4>> checkFirmwareImage(proto::ByteView image) {
  // Comes first so that the subtraction and the reads below stay within the image.
  if (image.size() < kFirmwareImageMinSize) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), image.begin())) return std::nullopt;
  const std::size_t body = image.size() - kCrcSize;
  const std::uint32_t stored = proto::u32leAt(image, body);
  if (stored != crc32(image.first(body))) return std::nullopt;
  std::array<std::uint8_t, 4> version{};
  std::copy_n(image.begin() + kVersionAt, version.size(), version.begin());
  return version;
}

std::string firmwareFileForVersion(const std::string& version) {
  std::array<std::uint8_t, 4> v{};
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  if (std::sscanf(version.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a < 256 && b < 256 && c < 256 && d < 256) {
    v = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
  }
  const proto::Bytes image = makeFirmwareImage(v, 64u * 1024u);
  return std::string(image.begin(), image.end());
}

}  // namespace quorvex::sim
