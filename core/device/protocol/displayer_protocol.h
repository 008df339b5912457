#pragma once
// Displayer group (12): the screen's information, its boot slot and the transfer of an animation
// into an image slot, 56 bytes per chunk.
//
//   Info          12 1                                   ^ 12 flag type gifNum    (flag 255: no screen)
//   GIF           12 4 slot count size(32 LE)            ^ 12 4 x status          (status 255: refused)
//   UpgradeFlash  12 3 address(32 LE) length(16 LE) data(56, 0xFF after `length`)  ^ 12 3 ...
//   bootAnimation 12 5 slot                              ^ 12 5 ...
//
// The GIF request makes the keyboard erase the slot before it answers. Chunk addresses count from
// the start of the slot named in the last GIF request. The replies to UpgradeFlash and
// bootAnimation are not examined. Every reply is taken by its group alone: the Info reply carries
// the no-screen flag where the sub-command would be echoed.
#include <cstdint>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

// Data bytes carried by one UpgradeFlash report.
inline constexpr std::size_t kDisplayerChunkSize = 56;
// The byte value that marks "no screen" in the Info reply and "refused" in the GIF reply.
inline constexpr std::uint8_t kDisplayerRefused = 255;

struct DisplayerInfo {
  bool hasDisplay = false;
  int displayerType = 0;  // screen model: 0 320x172, 1 240x135, 2 296x240
  int gifNum = 0;         // image slots, 1 or 2
  bool operator==(const DisplayerInfo&) const = default;
};

namespace displayerProtocol {

hid::OutReport info();
// No screen (all fields at their initial values) when byte 1 is 255, whatever bytes 2 and 3 hold.
DisplayerInfo infoData(ByteView reply);

// Starts the transfer of `frameCount` frames of `frameSize` bytes each into `slot`. Slot and
// count are single bytes: only their low eight bits reach the report.
hid::OutReport gif(int slot, int frameCount, std::uint32_t frameSize);
// True when the keyboard accepted the transfer (byte 3 other than 255).
bool gifAccepted(ByteView reply);

// One chunk of at most 56 bytes at `address`: the length field carries the chunk's length and the
// data area is filled up with 0xFF. Throws DeviceError for a longer chunk.
hid::OutReport upgradeFlash(std::uint32_t address, ByteView chunk);

hid::OutReport bootAnimation(int slot);

}  // namespace displayerProtocol

}  // namespace quorvex::proto
