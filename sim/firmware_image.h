#pragma once
// Firmware images the virtual boot loader accepts:
//
//   "QVFW"  application version (main, sub, hardware, software)  payload  CRC-32 (4, LE)
//
// The CRC-32 (the common reflected 0xEDB88320 one) covers every byte before it. Anything else
// fails validation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "device/frame/report.h"

namespace quorvex::sim {

inline constexpr std::size_t kFirmwareImageMinSize = 12;

// An image of exactly `size` bytes (at least kFirmwareImageMinSize) that installs `version`;
// the payload is a fixed pseudo-random pattern.
proto::Bytes makeFirmwareImage(const std::array<std::uint8_t, 4>& version, std::size_t size);
// The bytes of a 64 KiB image installing the version written "a.b.c.d" (0.0.0.0 when it is not
// written so): what the fake online service hands out as firmware files.
std::string firmwareFileForVersion(const std::string& version);
// The version an image installs, or nothing when the boot loader would reject it.
std::optional<std::array<std::uint8_t, 4>> checkFirmwareImage(proto::ByteView image);

std::uint32_t crc32(proto::ByteView bytes);

}  // namespace quorvex::sim
