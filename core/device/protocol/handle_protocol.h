#pragma once
// Handle group (16): the gamepad mode. Switching it makes the keyboard re-enumerate on USB.
//
//   getKeyboardModeProtocol  16 1        ^ 16 1 flags mode xVid xPid nVid nPid (16 LE each)
//   openHandleModeProtocol   16 2 type   ^ 16 2 type (not decoded)
//   closeHandleModeProtocol  16 2 0      ^ 16 2 0    (not decoded)
//
// flags: 0x01 Xbox controller supported, 0x02 classic controller supported, 0x80 mode on.
// mode and type: 1 Xbox, 2 classic, 0 none.
#include <cstdint>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

inline constexpr int kHandleXbox = 1;
inline constexpr int kHandleClassic = 2;

struct HandleMode {
  bool xboxSupported = false;
  bool normalSupported = false;
  bool handleEnabled = false;
  int mode = 0;
  int xVid = 0, xPid = 0;  // USB ids as an Xbox controller
  int nVid = 0, nPid = 0;  // USB ids as a classic controller
  bool operator==(const HandleMode&) const = default;
};

namespace handleProtocol {

inline constexpr std::uint8_t kXboxSupportedFlag = 0x01;
inline constexpr std::uint8_t kNormalSupportedFlag = 0x02;
inline constexpr std::uint8_t kHandleEnabledFlag = 0x80;

// Some firmware documents spell it getKeyboardModeProticol.
hid::OutReport getKeyboardModeProtocol();
HandleMode getKeyboardTypeProtocolData(ByteView reply);
// 16 2 type for type 1 (Xbox) or 2 (classic); any other type sends 0, which closes the mode.
hid::OutReport openHandleModeProtocol(int type);
hid::OutReport closeHandleModeProtocol();

}  // namespace handleProtocol

}  // namespace quorvex::proto
