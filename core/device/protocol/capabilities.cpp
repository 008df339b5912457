/*
 * Works out what a keyboard offers by comparing its protocol version with the catalog's minimum
 * versions and by reading its device information. Versions are compared as numbers, so 1.10 ranks
 * above 1.9.
 */
#include "device/protocol/capabilities.h"

#include <array>
#include <charconv>

#include "device/catalog.h"

namespace quorvex::proto {

namespace {
std::array<long, 4> versionParts(std::string_view v) {
  std::array<long, 4> parts{};
  for (std::size_t i = 0; i < parts.size() && !v.empty(); ++i) {
    const auto dot = v.find('.');
    const auto piece = v.substr(0, dot);
    long n = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    // A piece counts only if it is a number to its last character: "1.4b.2" gives 1, 0, 2, 0.
    parts[i] = (ec == std::errc() && end == piece.data() + piece.size()) ? n : 0;
    // Without this stop, npos + 1 would wrap to 0 and the last piece would be read again for each
    // remaining part.
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return parts;
}
}  // namespace

int compareVersion(std::string_view a, std::string_view b) {
  const auto pa = versionParts(a);
  const auto pb = versionParts(b);
  for (std::size_t i = 0; i < pa.size(); ++i) {
    if (pa[i] != pb[i]) return pa[i] > pb[i] ? 1 : -1;
  }
  return 0;
}

const std::vector<VersionGate>& versionGates() {
  // Built on the first call and kept, so the returned reference stays valid. A catalog entry
  // lacking one of the three keys makes at() throw.
  static const std::vector<VersionGate> gates = [] {
    std::vector<VersionGate> out;
    for (const auto& g : deviceCatalog().at("versionGates")) {
      out.push_back({g.at("minVersion"), g.at("key"), g.at("opens")});
    }
    return out;
  }();
  return gates;
}

bool isGateOpen(const ProtocolVersion& current, std::string_view minVersion) {
  return compareVersion(current.text(), minVersion) >= 0;
}

Capabilities capabilities(const ProtocolVersion& version, const DeviceInfo& info) {
  Capabilities c;
  c.bootLoader = info.inBootLoader();
  c.isthreeDevice = info.isthreeDevice();
  c.isTouchDevice = info.isTouchDevice();
  c.customCommandNotice = info.boardId == kCustomCommandBoardId;
  // Closed gates are listed too, with false.
  for (const auto& g : versionGates()) c.gates.emplace_back(g.key, isGateOpen(version, g.minVersion));
  return c;
}

}  // namespace quorvex::proto
