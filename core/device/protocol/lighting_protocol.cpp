#include "device/protocol/lighting_protocol.h"

#include <string>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "util/errors.h"

namespace quorvex::proto {

namespace {
constexpr std::uint8_t kGroup = byteOf(CommandGroup::Lighting);
constexpr std::size_t kAreaByte = 2;
constexpr std::size_t kPayload = 4;
constexpr std::size_t kEntrySize = 4;
constexpr std::uint8_t kCustomFlag = 255;

using nlohmann::json;

nlohmann::json nameOrNull(const EnumTable& table, int value) {
  auto name = enumName(table, value);
  return name ? nlohmann::json(std::string(*name)) : nlohmann::json(nullptr);
}

// The member `name` of a record, or null when the record is not one or lacks it.
const json& member(const json& record, const char* name) {
  static const json kNull;
  if (!record.is_object()) return kNull;
  const auto it = record.find(name);
  return it == record.end() ? kNull : *it;
}

// A numeric field as the report byte holds it: its low eight bits, 0 when missing.
std::uint8_t byteField(const json& record, const char* name) {
  const json& v = member(record, name);
  if (v.is_null()) return 0;
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_unsigned()) return static_cast<std::uint8_t>(v.get<std::uint64_t>() & 0xFF);
  if (v.is_number_integer()) return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v.get<std::int64_t>()) & 0xFF);
  if (v.is_number_float()) {
    // Cut to an integer first; values beyond any byte's meaning keep their low bits defined.
    constexpr double kLimit = 9.0e18;
    const double d = v.get<double>();
    if (!(d > -kLimit && d < kLimit)) throw DeviceError(std::string("Lighting field ") + name + " is not a usable number");
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(d)) & 0xFF);
  }
  throw DeviceError(std::string("Lighting field ") + name + " must be a number");
}

// An enumerated field given by member name or by number; an unknown name gives 0.
std::uint8_t memberField(const json& record, const char* name, const EnumTable& table) {
  const json& v = member(record, name);
  if (v.is_string()) return static_cast<std::uint8_t>(enumValue(table, v.get<std::string>()).value_or(0));
  return byteField(record, name);
}

std::string stringField(const json& record, const char* name) {
  const json& v = member(record, name);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::uint8_t areaByte(std::string_view area) { return static_cast<std::uint8_t>(enumValue(LightingAreaTable, area).value_or(0)); }

std::uint8_t areaOf(const json& request) { return memberField(request, "area", LightingAreaTable); }

// The area's name for a record whose area is given by number or name.
std::string areaNameOf(const json& request) {
  const std::uint8_t area = areaOf(request);
  return std::string(enumName(LightingAreaTable, area).value_or(""));
}

Bytes head(std::uint8_t command, std::uint8_t area, std::size_t third) {
  return {kGroup, command, area, static_cast<std::uint8_t>(third & 0xFF)};
}

void appendEntry(Bytes& out, const json& entry) {
  out.push_back(byteField(entry, "B"));
  out.push_back(byteField(entry, "G"));
  out.push_back(byteField(entry, "R"));
  const json& custom = member(entry, "isCustom");
  const bool isCustom = custom.is_boolean() ? custom.get<bool>() : custom.is_number() && custom.get<double>() != 0;
  out.push_back(isCustom ? kCustomFlag : 0);
}

// Every queued lighting reply repeats the request's area and its block or page number.
hid::OutReport answered(const Report& r) { return hid::echoing(r, {2, 3}); }

hid::OutReport blockRead(std::uint8_t area, LightingDataKind block) {
  return answered(buildReport(ByteView(head(byteOf(ReadWrite::Read), area, byteOf(block)))));
}

Bytes blockWrite(const json& request, LightingDataKind block) {
  return head(byteOf(ReadWrite::Write), areaOf(request), byteOf(block));
}
}  // namespace

nlohmann::json lightingBaseData(ByteView r, std::string_view lamp) {
  const int area = at(r, kAreaByte);
  const int state = at(r, kPayload);
  std::string_view open;
  if (lamp == kDoubleLighting && area == byteOf(LightingArea::Keyboard)) {
    open = state <= 3 ? *enumName(LightingOpenStateTable, state) : "Open";
  } else {
    open = state == 0 ? "Close" : "Open";
  }
  return {{"area", nameOrNull(LightingAreaTable, area)},
          {"open", open},
          {"mode", at(r, kPayload + 1)},
          {"luminance", at(r, kPayload + 2)},
          {"speed", at(r, kPayload + 3)},
          {"direction", nameOrNull(LightingDirectionTable, at(r, kPayload + 4))},
          {"selectStaticColor", at(r, kPayload + 5)}};
}

nlohmann::json lightingPaletteData(ByteView r) {
  nlohmann::json colors = nlohmann::json::array();
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    const std::size_t o = kPayload + kEntrySize * i;
    colors.push_back({{"R", at(r, o + 2)}, {"G", at(r, o + 1)}, {"B", at(r, o)}, {"H", at(r, o + 3)}});
  }
  return {{"staticColors", colors}};
}

nlohmann::json lightingCustomData(ByteView r) {
  nlohmann::json leds = nlohmann::json::array();
  for (std::size_t i = 0; i < kLedsPerPage; ++i) {
    const std::size_t o = kPayload + kEntrySize * i;
    leds.push_back({{"R", at(r, o + 2)}, {"G", at(r, o + 1)}, {"B", at(r, o)}, {"isCustom", at(r, o + 3) == kCustomFlag}});
  }
  return leds;
}

nlohmann::json lightingColorCorrectionData(ByteView r) {
  return {{"R", at(r, kPayload)}, {"G", at(r, kPayload + 1)}, {"B", at(r, kPayload + 2)}};
}

std::size_t lightingPageCount(std::size_t leds) { return (leds + kLedsPerPage - 1) / kLedsPerPage; }

std::vector<nlohmann::json> flattenLedTable(const nlohmann::json& table) {
  if (!table.is_array()) throw DeviceError("An LED table must be a list of rows");
  std::vector<json> out;
  for (const json& row : table) {
    if (row.is_object()) {
      out.push_back(row);
    } else if (row.is_array()) {
      for (const json& entry : row) {
        if (!entry.is_object()) throw DeviceError("An LED entry must be a record {R, G, B, isCustom}");
        out.push_back(entry);
      }
    } else {
      throw DeviceError("An LED table row must be a list of {R, G, B, isCustom}");
    }
  }
  return out;
}

std::uint8_t lightingOpenCode(std::string_view area, std::string_view lamp, std::string_view state) {
  if (area == enumName(LightingArea::Keyboard) && lamp == kDoubleLighting) {
    return static_cast<std::uint8_t>(enumValue(LightingOpenStateTable, state).value_or(0));
  }
  return state == "Open" ? 1 : 0;
}

namespace lightingProtocol {

hid::OutReport getLightingBaseProtocol(const nlohmann::json& request) {
  return blockRead(areaOf(request), static_cast<LightingDataKind>(memberField(request, "config", LightingDataKindTable)));
}

hid::OutReport setLightingBaseProtocol(const nlohmann::json& request) {
  Bytes bytes = blockWrite(request, LightingDataKind::Base);
  const json& data = member(request, "data");
  bytes.push_back(lightingOpenCode(areaNameOf(request), stringField(request, "lamp"), stringField(data, "open")));
  bytes.push_back(byteField(data, "mode"));
  bytes.push_back(byteField(data, "luminance"));
  bytes.push_back(byteField(data, "speed"));
  bytes.push_back(memberField(data, "direction", LightingDirectionTable));
  bytes.push_back(byteField(data, "selectStaticColor"));
  return answered(buildReport(ByteView(bytes)));
}

hid::OutReport getLightingPaletteProtocol(const nlohmann::json& request) {
  return blockRead(areaOf(request), LightingDataKind::Palette);
}

hid::OutReport setLightingPaletteProtocol(const nlohmann::json& request) {
  const json& colors = member(member(request, "data"), "staticColors");
  if (!colors.is_null() && !colors.is_array()) throw DeviceError("staticColors must be a list of {R, G, B, H}");
  if (colors.size() > kPaletteMaxEntries) {
    throw DeviceError("A palette write holds at most 15 colours, not " + std::to_string(colors.size()));
  }
  Bytes bytes = blockWrite(request, LightingDataKind::Palette);
  if (colors.is_array()) {
    for (const json& c : colors) {
      bytes.push_back(byteField(c, "B"));
      bytes.push_back(byteField(c, "G"));
      bytes.push_back(byteField(c, "R"));
      bytes.push_back(byteField(c, "H"));
    }
  }
  return answered(buildReport(ByteView(bytes)));
}

hid::OutReport getLightingColorCorrectionProtocol(const nlohmann::json& request) {
  return blockRead(areaOf(request), LightingDataKind::ColorCorrection);
}

hid::OutReport setLightingColorCorrectionProtocol(const nlohmann::json& request) {
  Bytes bytes = blockWrite(request, LightingDataKind::ColorCorrection);
  const json& data = member(request, "data");
  bytes.push_back(byteField(data, "R"));
  bytes.push_back(byteField(data, "G"));
  bytes.push_back(byteField(data, "B"));
  return answered(buildReport(ByteView(bytes)));
}

hid::OutReport getLightingCustomProtocol(const nlohmann::json& request, std::size_t page) {
  const std::vector<json> leds = flattenLedTable(member(request, "data"));
  Bytes bytes = head(byteOf(LightingCustomCommand::Custom), areaOf(request), page);
  for (std::size_t i = page * kLedsPerPage; i < leds.size() && i < (page + 1) * kLedsPerPage; ++i) {
    appendEntry(bytes, leds[i]);
  }
  return answered(buildReport(ByteView(bytes)));
}

hid::OutReport getLightingCustom(std::string_view area, std::size_t page) {
  return answered(buildReport(ByteView(head(byteOf(LightingCustomCommand::ReadBack), areaByte(area), page))));
}

hid::OutReport setLightingDirectDrive(std::string_view area, const std::vector<nlohmann::json>& entries,
                                      std::size_t packet) {
  if (entries.size() > kLedsPerPage) {
    throw DeviceError("A direct-drive packet holds at most 15 LEDs, not " + std::to_string(entries.size()));
  }
  Bytes bytes = head(byteOf(LightingCustomCommand::DirectDrive), areaByte(area), packet);
  for (const json& e : entries) appendEntry(bytes, e);
  return buildReport(ByteView(bytes));
}

}  // namespace lightingProtocol
}  // namespace quorvex::proto
