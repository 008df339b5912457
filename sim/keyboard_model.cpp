// The table of virtual keyboard models and its look-ups.
#include "sim/keyboard_model.h"

#include <stdexcept>

#include "device/protocol/enums.h"
#include "sim/layouts.h"

namespace quorvex::sim {
namespace {

using proto::DeviceType;
using namespace feature;

constexpr std::uint16_t kVendor = 0x1CA6;
constexpr std::uint16_t kWiredProduct = 0x1C18;
constexpr std::uint16_t kTriModeProduct = 0x1C19;

// One row of the model table; the key geometry and factory keycodes are derived from the layout.
struct ModelRow {
  // Rows are filled by position, so a field added or moved here must be added or moved in each row
  // of the table too.
  const char* name;
  const char* productName;
  std::uint16_t productId;
  std::vector<HidInterface> interfaces;
  DeviceType subType;
  std::uint32_t boardId;
  std::array<std::uint8_t, 4> appVersion;
  std::array<std::uint8_t, 4> pcbVersion;
  std::uint8_t runModeVersion;
  const char* sn;  // twelve decimal digits, one per byte
  // At most 12 bytes, which buildModel enforces. "202403151042" fills them exactly, while
  // "2024-06-02" takes 10.
  const char* timestamp;
  FeatureBits features;
  ProtocolVersion protocol;
  // This pointer and fn1 refer to static objects owned by the layouts code. buildModel
  // dereferences both without a test, so a row must set them.
  const KeyLayout* layout;
  const KeycodeMap* fn1;
  // It stands last with a default so that rows without a screen can leave it out and get zero
  // slots.
  ScreenSpec screen = {};
};

// Builds the rows afresh on each call. Their order becomes the order of allModels and of the names
// in modelNames. The interface lists and the plain wired feature set are named once because
// several rows share them.
std::vector<ModelRow> modelTable() {
  const std::vector<HidInterface> cable = {{kCableUsagePage, 1}};
  const std::vector<HidInterface> cableAndReceiver = {{kCableUsagePage, 1}, {kReceiverUsagePage, 1}};
  const FeatureBits wired = {kMagnetic, kUsb, kRgbLighting, 0};
  return {
      {"magnetic-wired", "Virtual HE104", kWiredProduct, cable, DeviceType::MagneticAxisWired,
       0x00380001, {1, 2, 8, 0}, {1, 0, 3, 0}, 0, "230918000117", "202403151042", wired,
       {1, 2, 1, 0}, &layouts::fullSize104(), &layouts::standardFn1()},
      {"tri-mode", "Virtual HE75 Tri-Mode", kTriModeProduct, cableAndReceiver,
       DeviceType::MagneticAxisTripleMode, 0x00380002, {1, 1, 9, 2}, {2, 1, 0, 0}, 0, "231102004242",
       "2024-06-02", {kMagnetic, kUsb | kMode2_4G | kBle, kRgbLighting | kKnob, 0}, {1, 2, 0, 0},
       &layouts::iso75Knob(), &layouts::wirelessFn1()},
      {"screen", "Virtual HE68 Screen", kWiredProduct, cable, DeviceType::MagneticAxisWiredWithScreen,
       0x00410003, {1, 1, 6, 5}, {1, 2, 0, 0}, 0, "240117000356", "2024-01-17",
       {kMagnetic, kUsb, kRgbLighting, kSmallScreen}, {1, 1, 6, 0}, &layouts::compact68Screen(),
       &layouts::standardFn1(), {1, 2}},
      {"voice-haptic", "Virtual HE87 Voice Haptic", kWiredProduct, cable,
       DeviceType::MagneticAxisWiredVibrationVoice, 0x00520004, {1, 2, 3, 1}, {3, 0, 1, 0}, 0,
       "240402001208", "2024-04-02", {kMagnetic, kUsb, kRgbLighting, kHapticFeedback | kVoicePlayback},
       {1, 2, 1, 0}, &layouts::tenkeyless87(), &layouts::standardFn1()},
      // Its board id has the top bit set: readers must treat board ids as unsigned.
      {"gamepad", "Virtual HE87 Gamepad", kWiredProduct, cable, DeviceType::MagneticAxisWiredGamepad,
       0x80600005, {1, 1, 5, 0}, {1, 0, 0, 1}, 0, "240520000789", "2024-05-20",
       {kMagnetic, kUsb, kRgbLighting, kGamepad}, {1, 1, 5, 0}, &layouts::tenkeyless87(),
       &layouts::standardFn1()},
      {"legacy", "Virtual HE104 Legacy", kWiredProduct, cable, DeviceType::MagneticAxisWired,
       0x00300001, {1, 0, 5, 0}, {1, 0, 0, 0}, 0, "220611000031", "2022-06-11", wired, {1, 0, 5, 0},
       &layouts::fullSize104(), &layouts::standardFn1()},
      // A keyboard waiting in its boot loader for a firmware image.
      {"bootloader", "Virtual HE104 Boot Loader", kWiredProduct, cable, DeviceType::MagneticAxisWired,
       0x00380010, {0, 1, 0, 0}, {1, 0, 3, 0}, kBootLoaderRunMode, "230918000999", "2023-09-18",
       wired, {1, 2, 1, 0}, &layouts::fullSize104(), &layouts::standardFn1()},
  };
}

// Turns the text into numeric bytes by subtracting '0', so "230918000117" is stored as 2, 3, 0, 9
// and so on rather than as character codes. A text of another length throws, which stops the whole
// model list from being built.
std::array<std::uint8_t, 12> serialDigits(std::string_view digits) {
  if (digits.size() != 12) throw std::logic_error("model serial must have 12 digits");
  std::array<std::uint8_t, 12> sn{};
  for (std::size_t i = 0; i < sn.size(); ++i) sn[i] = static_cast<std::uint8_t>(digits[i] - '0');
  return sn;
}

// Fills all layers of both systems from one layout. Layer 0 is the main layer, layer 1 applies the
// row's Fn1 map, and layers 2 and 3 are Fn layers made with an empty map.
DefaultKeycodes defaultKeycodes(const KeyLayout& layout, const KeycodeMap& fn1) {
  DefaultKeycodes codes{};
  const KeycodeLayer windows = mainLayer(layout);
  // The position in this array is the system index: Windows at 0, Mac at 1. Changing the order
  // would hand each system the other's modifiers.
  const std::array<KeycodeLayer, kSystemCount> main = {windows,
                                                       swapKeycodes(windows, layouts::macModifierSwap())};
  for (int system = 0; system < kSystemCount; ++system) {
    codes[system][0] = main[system];
    // Each Fn layer is derived from its own system's main layer, so the Mac one starts from the
    // swapped modifiers.
    codes[system][1] = fnLayer(main[system], fn1);
    codes[system][2] = fnLayer(main[system], {});
    codes[system][3] = fnLayer(main[system], {});
  }
  return codes;
}

// Expands a row into a full model. The vendor id and the device category are the same for every
// model; geometry and factory keycodes both come from the same layout, so they cannot disagree
// about which keys exist.
KeyboardModel buildModel(const ModelRow& row) {
  KeyboardModel m;
  m.name = row.name;
  m.productName = row.productName;
  m.vendorId = kVendor;
  m.productId = row.productId;
  m.interfaces = row.interfaces;
  m.info.type = proto::byteOf(proto::DeviceCategory::Keyboard);
  m.info.subType = proto::byteOf(row.subType);
  m.info.boardId = row.boardId;
  m.info.appVersion = row.appVersion;
  m.info.pcbVersion = row.pcbVersion;
  m.info.runModeVersion = row.runModeVersion;
  m.info.sn = serialDigits(row.sn);
  m.info.timestamp = row.timestamp;
  // Checked here because the row holds a plain C string of any length, while the identity record
  // allows 12 bytes.
  if (m.info.timestamp.size() > 12) throw std::logic_error("model timestamp longer than 12 bytes");
  m.features = row.features;
  m.protocol = row.protocol;
  m.geometry = buildGeometry(*row.layout);
  m.defaultKeycodes = defaultKeycodes(*row.layout, *row.fn1);
  m.screen = row.screen;
  return m;
}

}  // namespace

// The list is built on the first call and never changed afterwards, so references and pointers
// into it stay valid until the program ends. If a row fails its checks, the exception reaches the
// caller and the next call tries the build again.
const std::vector<KeyboardModel>& allModels() {
  static const std::vector<KeyboardModel> models = [] {
    std::vector<KeyboardModel> out;
    for (const ModelRow& row : modelTable()) out.push_back(buildModel(row));
    return out;
  }();
  return models;
}

// Compares the full name, case included. The result points into the static list, so the caller
// must not delete it.
const KeyboardModel* findModel(std::string_view name) {
  for (const KeyboardModel& m : allModels()) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

std::string modelNames() {
  std::string out;
  for (const KeyboardModel& m : allModels()) {
    // The separator goes in front of each name except the first, giving "magnetic-wired, tri-mode,
    // screen" and so on with no trailing comma.
    if (!out.empty()) out += ", ";
    out += m.name;
  }
  return out;
}

}  // namespace quorvex::sim
