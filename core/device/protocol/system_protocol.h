#pragma once
// Firmware update group (8): the switches between application and boot loader, image chunks and
// validation. Every request takes one reply echoing group and sub-command.
//
//   appToBootProtocol     8 1                       ^ 8 1 (not examined)
//   flashProtocol         8 2 off(4 LE) len(2 LE) data(len)  ^ 8 2 (not examined)
//   valiDateProtocol      8 3                       ^ 8 3 ok (1 valid, anything else invalid)
//   bootToAppProtocol     8 4                       ^ 8 4 (not examined)
#include <cstddef>
#include <cstdint>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

// Image bytes per Flash report.
inline constexpr std::size_t kFlashChunkSize = 56;
// The largest image a keyboard's boot loader takes: its application flash, 1 MiB. The keyboard
// reports no capacity of its own, so an image above this is refused before the keyboard is
// switched into its boot loader (where a failed write would leave it).
inline constexpr std::size_t kFirmwareCapacity = std::size_t{1} << 20;

namespace systemProtocol {

hid::OutReport appToBootProtocol();
// One chunk at `offset`; at most kFlashChunkSize bytes of `chunk` are sent.
hid::OutReport flashProtocol(std::uint32_t offset, ByteView chunk);
hid::OutReport valiDateProtocol();
hid::OutReport bootToAppProtocol();

// True when the validation reply says the written image is valid.
bool valiDateOk(ByteView reply);

}  // namespace systemProtocol
}  // namespace quorvex::proto
