/*
 * Builds the three gamepad-mode reports and decodes the reply to the read into a HandleMode. The
 * functions keep no state between calls. Only the reply to the read belongs in
 * getKeyboardTypeProtocolData, since the replies to the two setting reports carry no flags or USB
 * ids.
 */
#include "device/protocol/handle_protocol.h"

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"

namespace quorvex::proto {

namespace {
constexpr int kGroup = byteOf(CommandGroup::Handle);
constexpr std::size_t kFlagsAt = 2;
constexpr std::size_t kModeAt = 3;
constexpr std::size_t kXVidAt = 4;
constexpr std::size_t kXPidAt = 6;
constexpr std::size_t kNVidAt = 8;
constexpr std::size_t kNPidAt = 10;
}  // namespace

namespace handleProtocol {

hid::OutReport getKeyboardModeProtocol() { return buildReport({kGroup, byteOf(HandleCommand::Read)}); }

HandleMode getKeyboardTypeProtocolData(ByteView r) {
  const std::uint8_t flags = at(r, kFlagsAt);
  HandleMode m;
  m.xboxSupported = (flags & kXboxSupportedFlag) != 0;
  m.normalSupported = (flags & kNormalSupportedFlag) != 0;
  m.handleEnabled = (flags & kHandleEnabledFlag) != 0;
  m.mode = at(r, kModeAt);
  m.xVid = u16leAt(r, kXVidAt);
  m.xPid = u16leAt(r, kXPidAt);
  m.nVid = u16leAt(r, kNVidAt);
  m.nPid = u16leAt(r, kNPidAt);
  return m;
}

hid::OutReport openHandleModeProtocol(int type) {
  // Only 1 and 2 pass through; a type of 3 or -1 becomes the Close byte, which gives the same
  // report as closeHandleModeProtocol.
  const int sent = type == kHandleXbox || type == kHandleClassic ? type : byteOf(HandleSwitch::Close);
  return buildReport({kGroup, byteOf(HandleCommand::Setting), sent});
}

hid::OutReport closeHandleModeProtocol() {
  return buildReport({kGroup, byteOf(HandleCommand::Setting), byteOf(HandleSwitch::Close)});
}

}  // namespace handleProtocol

}  // namespace quorvex::proto
