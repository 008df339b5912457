#pragma once
// Firmware of the Device command group (1): protocol version, device information and features.
//
//   1 1                      ^ 1 1 main sub hardware software
//   1 2                      ^ 1 2 type subType boardId(4, big-endian) appVersion(4) pcbVersion(4)
//                              runModeVersion sn(12) timestamp(12, UTF-8, zero-padded)
//   1 3                      ^ 1 3 axisType connectionMode basicFunctions extendedFunctions
//
// Replies are 64 bytes, zero after the last field. Other sub-commands get no reply.
#include <vector>

#include "device/frame/report.h"
#include "sim/keyboard_model.h"

namespace quorvex::sim {

class VirtualKeyboard;

proto::Report protocolVersionReply(const KeyboardModel& model);
// `info` is the keyboard's identity as it stands (run mode and application version change with
// firmware updates).
proto::Report deviceInfoReply(const DeviceIdentity& info);
proto::Report deviceFeatureReply(const KeyboardModel& model);

// The replies of `model`, currently identified as `info`, to one Device group request.
std::vector<proto::Report> answerDeviceGroup(const KeyboardModel& model, const DeviceIdentity& info,
                                             const proto::Report& request);

// Installs the Device group handler on a keyboard.
void installDeviceFirmware(VirtualKeyboard& keyboard);

}  // namespace quorvex::sim
