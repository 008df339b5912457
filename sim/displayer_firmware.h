#pragma once
// Firmware of the Displayer command group (12) of a virtual keyboard.
//
//   Info           12 1                          ^ 12 1 type slots   (12 255 0 0 without a screen)
//   GIF            12 4 slot count size(32 LE)   ^ 12 4 slot status
//   UpgradeFlash   12 3 address(32 LE) length(16 LE) data(56)
//                                                ^ 12 3 address length status
//   bootAnimation  12 5 slot                     ^ 12 5 slot status
//
// status is 0 when done and 255 when refused. The screen's flash of 8 MiB is shared equally by
// its image slots. GIF refuses a slot the screen does not have and an animation whose frames,
// each taking whole 4096-byte pages, do not fit the slot; otherwise it erases the slot (0xFF) to
// the announced size and makes it the slot being written. UpgradeFlash writes into that slot at
// the address, counted from the slot's start; a chunk past the announced size, longer than 56
// bytes or without an accepted GIF is refused and changes nothing. Every model of the application
// firmware answers the group; a model without a screen refuses everything but Info.
#include <cstdint>
#include <optional>

#include "device/frame/report.h"

namespace quorvex::sim {

class VirtualKeyboard;

inline constexpr std::uint32_t kScreenFlashBytes = 8u * 1024 * 1024;
inline constexpr std::uint32_t kScreenFlashPage = 4096;

// The flash one image slot of a model with `slots` slots can hold.
constexpr std::uint32_t screenSlotCapacity(int slots) { return slots > 0 ? kScreenFlashBytes / slots : 0; }

// One image slot as the last accepted GIF request announced it and the chunks since wrote it.
struct ScreenSlotContents {
  int frameCount = 0;
  std::uint32_t frameSize = 0;
  proto::Bytes flash;  // the announced frames, each on whole pages; 0xFF where nothing was written
};

// The slot of a keyboard whose screen firmware is installed; nullopt for a slot it does not have.
std::optional<ScreenSlotContents> screenSlotContents(const VirtualKeyboard& keyboard, int slot);
// The slot played at start-up (0 until set); nullopt when the keyboard has no screen.
std::optional<int> screenBootSlot(const VirtualKeyboard& keyboard);

}  // namespace quorvex::sim
