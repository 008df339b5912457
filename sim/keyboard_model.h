#pragma once
// Virtual keyboard models as data: everything a model's firmware reports about itself, one table
// row per model. Behaviour that differs between models follows from these fields, never from the
// model's name.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/key_layout.h"

namespace quorvex::sim {

// One HID interface of the keyboard: a vendor collection (usage page, usage).
struct HidInterface {
  std::uint16_t usagePage = 0;
  std::uint16_t usage = 1;
};

// The firmware's own pages. The host side takes them from the device catalogue; these stay the
// keyboard's facts, so that a wrong catalogue shows in the tests instead of following along.
inline constexpr std::uint16_t kCableUsagePage = 0xFFB0;
inline constexpr std::uint16_t kReceiverUsagePage = 0xFF80;
inline constexpr std::uint8_t kBootLoaderRunMode = 255;

// The device information record as the firmware stores it.
struct DeviceIdentity {
  std::uint8_t type = 1;  // keyboard
  std::uint8_t subType = 0;
  std::uint32_t boardId = 0;
  std::array<std::uint8_t, 4> appVersion{};
  std::array<std::uint8_t, 4> pcbVersion{};
  std::uint8_t runModeVersion = 0;  // 255 while the boot loader runs
  std::array<std::uint8_t, 12> sn{};
  std::string timestamp;  // build stamp, at most 12 UTF-8 bytes
};

// Feature bits, one byte per group.
namespace feature {
// axisType
inline constexpr std::uint8_t kMechanical = 1 << 0;
inline constexpr std::uint8_t kMagnetic = 1 << 1;
inline constexpr std::uint8_t kOptical = 1 << 2;
inline constexpr std::uint8_t kInductive = 1 << 3;
inline constexpr std::uint8_t kMagnetic3D = 1 << 4;
// connectionMode
inline constexpr std::uint8_t kUsb = 1 << 0;
inline constexpr std::uint8_t kMode2_4G = 1 << 1;
inline constexpr std::uint8_t kBle = 1 << 2;
// basicFunctions
inline constexpr std::uint8_t kRgbLighting = 1 << 0;
inline constexpr std::uint8_t kKnob = 1 << 1;
// extendedFunctions
inline constexpr std::uint8_t kSmallScreen = 1 << 0;
inline constexpr std::uint8_t kFullScreen = 1 << 1;
inline constexpr std::uint8_t kHapticFeedback = 1 << 2;
inline constexpr std::uint8_t kVoicePlayback = 1 << 3;
inline constexpr std::uint8_t kVoiceRecognition = 1 << 4;
inline constexpr std::uint8_t kGamepad = 1 << 5;
inline constexpr std::uint8_t kDotMatrix = 1 << 6;
}  // namespace feature

struct FeatureBits {
  std::uint8_t axisType = 0;
  std::uint8_t connectionMode = 0;
  std::uint8_t basicFunctions = 0;
  std::uint8_t extendedFunctions = 0;
};

// The screen as its information query reports it; slots 0 means no screen.
struct ScreenSpec {
  std::uint8_t type = 0;   // 0 320x172, 1 240x135, 2 296x240
  std::uint8_t slots = 0;  // image slots, 1 or 2
};

// main, sub, hardware, software
using ProtocolVersion = std::array<std::uint8_t, 4>;

// Factory keycodes, indexed [system][layer][row][col]; system 0 Windows, 1 Mac.
using DefaultKeycodes = std::array<std::array<KeycodeLayer, kLayerCount>, kSystemCount>;

struct KeyboardModel {
  std::string name;  // as given to --virtual
  std::string productName;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::vector<HidInterface> interfaces;  // all on the same vendor and product id
  DeviceIdentity info;
  FeatureBits features;
  ProtocolVersion protocol{};
  KeyGeometry geometry{};
  DefaultKeycodes defaultKeycodes{};
  ScreenSpec screen{};
};

// Every model, in a fixed order.
const std::vector<KeyboardModel>& allModels();
// The model of that name, or nullptr.
const KeyboardModel* findModel(std::string_view name);
// The model names joined by ", " for messages.
std::string modelNames();

}  // namespace quorvex::sim
