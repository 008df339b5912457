#include "device/protocol/lighting_protocol.h"

#include "device/protocol/enums.h"

namespace quorvex::proto {

namespace {
constexpr std::size_t kAreaByte = 2;
constexpr std::size_t kPayload = 4;

nlohmann::json nameOrNull(const EnumTable& table, int value) {
  auto name = enumName(table, value);
  return name ? nlohmann::json(std::string(*name)) : nlohmann::json(nullptr);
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
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t o = kPayload + 4 * i;
    colors.push_back({{"R", at(r, o + 2)}, {"G", at(r, o + 1)}, {"B", at(r, o)}, {"H", at(r, o + 3)}});
  }
  return {{"staticColors", colors}};
}

nlohmann::json lightingCustomData(ByteView r) {
  nlohmann::json leds = nlohmann::json::array();
  for (std::size_t i = 0; i < 15; ++i) {
    const std::size_t o = kPayload + 4 * i;
    leds.push_back({{"R", at(r, o + 2)}, {"G", at(r, o + 1)}, {"B", at(r, o)}, {"isCustom", at(r, o + 3) == 255}});
  }
  return leds;
}

}  // namespace quorvex::proto
