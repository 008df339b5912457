#pragma once
// What a keyboard offers, from its protocol version and device information: the version gates of
// the device catalog (device/catalog.h) and the rules that do not depend on the version.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/protocol/device_protocol.h"

namespace quorvex::proto {

// Compares dotted versions part by part over the first four parts (missing or non-numeric parts
// count as 0): 1 when a is higher, -1 when lower, 0 when equal.
int compareVersion(std::string_view a, std::string_view b);

struct VersionGate {
  std::string minVersion;
  std::string key;
  std::string opens;
};
const std::vector<VersionGate>& versionGates();
// True when `current` is at least `minVersion`.
bool isGateOpen(const ProtocolVersion& current, std::string_view minVersion);

// The only keyboard whose custom-mode notice the device page reacts to.
inline constexpr std::uint32_t kCustomCommandBoardId = 0x380001;

struct Capabilities {
  bool bootLoader = false;       // only the update page; the data load skips the key reads
  bool isthreeDevice = false;    // wireless header, polling, wireless keys and sleep settings
  bool isTouchDevice = false;    // haptic runtime status and switch
  bool customCommandNotice = false;
  std::vector<std::pair<std::string, bool>> gates;  // gate key -> open, in table order
};
Capabilities capabilities(const ProtocolVersion& version, const DeviceInfo& info);

}  // namespace quorvex::proto
