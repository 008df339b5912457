#pragma once
// Device group (1): protocol version, device information, device features.
//   getDeviceProtocol  1 1          ^ 1 1 main sub hardware software
//   getDeviceInfo      1 2          ^ 1 2 type subType boardId(BE,4) app(4) pcb(4) runMode sn(12) stamp(12)
//   getDeviceFeature   1 3          ^ 1 3 axisType connectionMode basicFunctions extendedFunctions
#include <cstdint>
#include <string>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

struct ProtocolVersion {
  int mainVersion = 0;
  int subVersion = 0;
  int hardwareVersion = 0;
  int softwareVersion = 0;
  std::string text() const;  // "1.1.4.0"
  bool operator==(const ProtocolVersion&) const = default;
};

inline constexpr int kBootLoaderRunMode = 255;

struct DeviceInfo {
  int type = 0;
  int subType = 0;
  std::uint32_t boardId = 0;
  std::string appVersion;
  std::string pcbVersion;
  int runModeVersion = 0;
  std::string sn;
  std::string timestamp;
  // A keyboard with cable, 2.4 GHz and Bluetooth connections.
  bool isthreeDevice() const;
  // A keyboard with haptic motors.
  bool isTouchDevice() const;
  bool inBootLoader() const { return runModeVersion == kBootLoaderRunMode; }
};

struct DeviceFeature {
  struct {
    bool mechanical, magnetic, optical, inductive, magnetic3D;
  } axisType{};
  struct {
    bool usb, mode2_4G, ble;
  } connectionMode{};
  struct {
    bool rgbLighting, knob;
  } basicFunctions{};
  struct {
    bool smallScreen, fullScreen, hapticFeedback, voicePlayback, voiceRecognition, gamepad, dotMatrix;
  } extendedFunctions{};
};

namespace deviceProtocol {
hid::OutReport getDeviceProtocol();
ProtocolVersion getDeviceProtocolData(ByteView reply);
hid::OutReport getDeviceInfo();
DeviceInfo getDeviceInfoData(ByteView reply);
hid::OutReport getDeviceFeature();
DeviceFeature getDeviceFeatureData(ByteView reply);
}  // namespace deviceProtocol

}  // namespace quorvex::proto
