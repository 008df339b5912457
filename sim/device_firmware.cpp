/*
 * Answers Device group requests with fixed-layout reports. Each builder starts from a zeroed
 * report carrying the group and command bytes, then copies fields of the model or the identity to
 * their offsets. The installed handler asks the keyboard for both at each request and passes them
 * to the dispatcher, which picks the builder by command byte.
 */
#include "sim/device_firmware.h"

#include <algorithm>

#include "device/protocol/enums.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

// Byte offsets of the replies.
constexpr std::size_t kVersionAt = 2;
// From here to kTimestampAt the offsets belong to the device information reply, and each field
// ends where the next begins: the 12 bytes of sn at 17 end at 29.
constexpr std::size_t kTypeAt = 2;
constexpr std::size_t kSubTypeAt = 3;
constexpr std::size_t kBoardIdAt = 4;
constexpr std::size_t kAppVersionAt = 8;
constexpr std::size_t kPcbVersionAt = 12;
constexpr std::size_t kRunModeAt = 16;
constexpr std::size_t kSnAt = 17;
constexpr std::size_t kTimestampAt = 29;
constexpr std::size_t kTimestampSize = 12;
// Offsets start at 2 again because these four belong to the feature reply.
constexpr std::size_t kAxisTypeAt = 2;
constexpr std::size_t kConnectionModeAt = 3;
constexpr std::size_t kBasicFunctionsAt = 4;
constexpr std::size_t kExtendedFunctionsAt = 5;

proto::Report replyHeader(proto::DeviceCommand command) {
  proto::Report r{};
  r[proto::kGroupByte] = proto::byteOf(proto::CommandGroup::Device);
  r[proto::kCommandByte] = proto::byteOf(command);
  return r;
}

// Does no bounds check: at + N must stay within the report.
template <std::size_t N>
void put(proto::Report& r, std::size_t at, const std::array<std::uint8_t, N>& bytes) {
  std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

proto::Report protocolVersionReply(const KeyboardModel& model) {
  proto::Report r = replyHeader(proto::DeviceCommand::Protocol);
  put(r, kVersionAt, model.protocol);
  return r;
}

proto::Report deviceInfoReply(const DeviceIdentity& info) {
  proto::Report r = replyHeader(proto::DeviceCommand::DeviceInfo);
  r[kTypeAt] = info.type;
  r[kSubTypeAt] = info.subType;
  for (std::size_t i = 0; i < 4; ++i) {
    // For 0x01020304, i = 0 shifts by 24 and stores 0x01, and i = 3 shifts by 0 and stores 0x04.
    r[kBoardIdAt + i] = static_cast<std::uint8_t>(info.boardId >> (8 * (3 - i)));  // big-endian
  }
  put(r, kAppVersionAt, info.appVersion);
  put(r, kPcbVersionAt, info.pcbVersion);
  r[kRunModeAt] = info.runModeVersion;
  put(r, kSnAt, info.sn);
  // The limit counts bytes: a longer timestamp is cut at 12 without a terminator, a shorter one
  // leaves the report's zeros behind it.
  const std::size_t n = std::min(info.timestamp.size(), kTimestampSize);
  std::copy_n(info.timestamp.begin(), n, r.begin() + kTimestampAt);
  return r;
}

proto::Report deviceFeatureReply(const KeyboardModel& model) {
  proto::Report r = replyHeader(proto::DeviceCommand::DeviceFeature);
  r[kAxisTypeAt] = model.features.axisType;
  r[kConnectionModeAt] = model.features.connectionMode;
  r[kBasicFunctionsAt] = model.features.basicFunctions;
  r[kExtendedFunctionsAt] = model.features.extendedFunctions;
  return r;
}

std::vector<proto::Report> answerDeviceGroup(const KeyboardModel& model, const DeviceIdentity& info,
                                             const proto::Report& request) {
  using proto::DeviceCommand;
  switch (static_cast<DeviceCommand>(request[proto::kCommandByte])) {
    case DeviceCommand::Protocol:
      return {protocolVersionReply(model)};
    case DeviceCommand::DeviceInfo:
      return {deviceInfoReply(info)};
    case DeviceCommand::DeviceFeature:
      return {deviceFeatureReply(model)};
  }
  // A command byte outside the three cases falls through to here, and the empty list means no
  // reply.
  return {};
}

void installDeviceFirmware(VirtualKeyboard& keyboard) {
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Device),
                           [](VirtualKeyboard& kb, const proto::Report& request) {
                             return answerDeviceGroup(kb.model(), kb.identity(), request);
                           });
}

}  // namespace quorvex::sim
