/*
 * Builds the three device-group requests and decodes their replies into version, information and
 * feature records. Each request becomes an OutReport whose match expects bytes 0 and 1 echoed,
 * which is why decoding starts at byte 2. Decoders do not check the length: missing bytes read as
 * 0.
 */
#include "device/protocol/device_protocol.h"

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"

namespace quorvex::proto {

namespace {
constexpr std::uint8_t kGroup = byteOf(CommandGroup::Device);

std::string joinBytes(ByteView r, std::size_t from, std::size_t count, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += sep;
    out += std::to_string(at(r, from + i));
  }
  return out;
}

// `n` counts from the lowest bit, so a byte of 5 sets bits 0 and 2.
bool bit(ByteView r, std::size_t byte, int n) { return (at(r, byte) >> n) & 1; }
}  // namespace

std::string ProtocolVersion::text() const {
  return std::to_string(mainVersion) + "." + std::to_string(subVersion) + "." + std::to_string(hardwareVersion) +
         "." + std::to_string(softwareVersion);
}

bool DeviceInfo::isthreeDevice() const {
  // Both must match, since the subtype is only given a meaning here for the keyboard category.
  return type == byteOf(DeviceCategory::Keyboard) && subType == byteOf(DeviceType::MagneticAxisTripleMode);
}

bool DeviceInfo::isTouchDevice() const {
  return type == byteOf(DeviceCategory::Keyboard) &&
         (subType == byteOf(DeviceType::MagneticAxisWiredVibration) ||
          subType == byteOf(DeviceType::MagneticAxisWiredVibrationVoice));
}

namespace deviceProtocol {

hid::OutReport getDeviceProtocol() { return buildReport({kGroup, byteOf(DeviceCommand::Protocol)}); }
hid::OutReport getDeviceInfo() { return buildReport({kGroup, byteOf(DeviceCommand::DeviceInfo)}); }
hid::OutReport getDeviceFeature() { return buildReport({kGroup, byteOf(DeviceCommand::DeviceFeature)}); }

// The values fill the struct in declaration order, which must stay main, sub, hardware, software.
ProtocolVersion getDeviceProtocolData(ByteView r) { return {at(r, 2), at(r, 3), at(r, 4), at(r, 5)}; }

DeviceInfo getDeviceInfoData(ByteView r) {
  DeviceInfo info;
  info.type = at(r, 2);
  info.subType = at(r, 3);
  // The board id alone is big-endian.
  info.boardId = readU32le(at(r, 7), at(r, 6), at(r, 5), at(r, 4));
  info.appVersion = joinBytes(r, 8, 4, ".");
  info.pcbVersion = joinBytes(r, 12, 4, "-");
  info.runModeVersion = at(r, 16);
  info.sn = joinBytes(r, 17, 12, "");
  for (std::size_t i = 29; i <= 40; ++i) {
    // Zero bytes are skipped rather than ending the text, so characters after a zero are still
    // kept.
    if (at(r, i) != 0) info.timestamp += static_cast<char>(at(r, i));
  }
  return info;
}

DeviceFeature getDeviceFeatureData(ByteView r) {
  DeviceFeature f;
  // Bits are assigned by position, so reordering the fields of these structs would silently change
  // what each flag reads.
  f.axisType = {bit(r, 2, 0), bit(r, 2, 1), bit(r, 2, 2), bit(r, 2, 3), bit(r, 2, 4)};
  f.connectionMode = {bit(r, 3, 0), bit(r, 3, 1), bit(r, 3, 2)};
  f.basicFunctions = {bit(r, 4, 0), bit(r, 4, 1)};
  f.extendedFunctions = {bit(r, 5, 0), bit(r, 5, 1), bit(r, 5, 2), bit(r, 5, 3),
                         bit(r, 5, 4), bit(r, 5, 5), bit(r, 5, 6)};
  return f;
}

}  // namespace deviceProtocol

}  // namespace quorvex::proto
