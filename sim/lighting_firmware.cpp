// The Lighting group's virtual firmware (see sim/lighting_state.h) and the lighting keys.
#include <algorithm>
#include <map>
#include <memory>

#include "device/protocol/enums.h"
#include "sim/lighting_firmware.h"
#include "sim/lighting_state.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

using proto::Report;

// Request and reply share these offsets, so a reply can start as a copy of the request's first
// bytes.
constexpr std::size_t kAreaAt = 2;
constexpr std::size_t kSelectorAt = 3;  // block, page or packet
constexpr std::size_t kPayloadAt = 4;
// Fifteen entries of 4 bytes fill bytes 4 to 63 of a report.
constexpr std::size_t kLedsPerPage = 15;
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kPaletteEntries = 8;
constexpr std::uint8_t kCustomFlag = 255;
constexpr std::uint8_t kMaxLevel = 100;
constexpr std::uint8_t kLevelStep = 10;
constexpr std::uint8_t kEffectCount = 16;

// These index both the stored base block and the report payload, so their order is the wire order
// and must not change.
enum BaseField : std::size_t { kOpen, kMode, kLuminance, kSpeed, kDirection, kSelect };

constexpr std::uint8_t kClosed = 0;
constexpr std::uint8_t kOpenSingle = 1;
constexpr std::uint8_t kOpenBoth = 3;

// Red, orange, yellow, green, cyan, blue, purple, white.
constexpr std::array<std::array<std::uint8_t, 3>, kPaletteEntries> kFactoryPalette{{
    {0xFF, 0x00, 0x00}, {0xFF, 0x80, 0x00}, {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0x00},
    {0x00, 0xFF, 0xFF}, {0x00, 0x00, 0xFF}, {0x80, 0x00, 0xFF}, {0xFF, 0xFF, 0xFF},
}};

// For the key matrix of 6 x 21 this gives 126 LEDs, spread over pages 0 to 8 with 6 on the last.
std::size_t ledCount(const LightingAreaSpec& a) { return static_cast<std::size_t>(a.rows) * a.cols; }

// Takes a position in the area list but tests the area's own index, because the two need not be
// equal.
bool fourStates(const LightingState& s, std::size_t area) { return s.doubleLighting && s.areas[area].index == 0; }

// Keeps the command, sub-command, area and selector and leaves the payload zero, so whatever a
// handler does not fill reads as zeros.
Report head(const Report& request) {
  Report r{};
  std::copy_n(request.begin(), kPayloadAt, r.begin());
  return r;
}

// Position of the request's area in `areas`, or nothing for an area the model does not have.
std::optional<std::size_t> areaOf(const LightingState& s, const Report& q) {
  // The result indexes the settings and the driven colours; the area byte from the request must
  // not be used for that directly.
  for (std::size_t i = 0; i < s.areas.size(); ++i) {
    if (s.areas[i].index == q[kAreaAt]) return i;
  }
  return std::nullopt;
}

// Direct-drive colours belong to what is shown now: a profile switch ends them.
void followProfile(LightingState& s, const CommonFirmwareState& common) {
  // The switch is noticed only when the next lighting request or key arrives, so both entry points
  // call this before they touch the driven colours.
  if (s.drivenProfile == common.profile) return;
  for (auto& area : s.driven) std::fill(area.begin(), area.end(), std::nullopt);
  s.drivenProfile = common.profile;
}

// Empties the entries but keeps their number, since other code indexes this list by LED without a
// check.
void endDirectDrive(LightingState& s, std::size_t area) {
  std::fill(s.driven[area].begin(), s.driven[area].end(), std::nullopt);
}

// With four states a request for 7 is stored as 3. Elsewhere any value other than 0 becomes 1.
std::uint8_t openCode(const LightingState& s, std::size_t area, std::uint8_t v) {
  if (fourStates(s, area)) return std::min(v, kOpenBoth);
  return v == kClosed ? kClosed : kOpenSingle;
}

// Out-of-range values are corrected instead of refused: luminance 250 becomes 100, direction 2
// becomes 0. Mode and palette selection are kept as sent, and shown() wraps the selection when it
// is used.
void storeBase(LightingState& s, std::size_t area, LightingAreaSettings& a, const Report& q) {
  const auto* p = q.data() + kPayloadAt;
  a.base[kOpen] = openCode(s, area, p[kOpen]);
  a.base[kMode] = p[kMode];
  a.base[kLuminance] = std::min(p[kLuminance], kMaxLevel);
  a.base[kSpeed] = std::min(p[kSpeed], kMaxLevel);
  a.base[kDirection] = p[kDirection] <= 1 ? p[kDirection] : 0;
  a.base[kSelect] = p[kSelect];
}

// Reads and writes end in the same copy from the stored settings, so a write is answered with the
// corrected values, not with an echo of what was sent.
Report block(LightingState& s, std::size_t area, LightingAreaSettings& a, const Report& q, bool write) {
  Report r = head(q);
  auto* out = r.data() + kPayloadAt;
  switch (q[kSelectorAt]) {
    case proto::byteOf(proto::LightingDataKind::Base):
      if (write) {
        storeBase(s, area, a, q);
        endDirectDrive(s, area);
      }
      std::copy(a.base.begin(), a.base.end(), out);
      break;
    case proto::byteOf(proto::LightingDataKind::Palette):
      if (write) {
        std::copy_n(q.begin() + kPayloadAt, a.palette.size(), a.palette.begin());
        endDirectDrive(s, area);
      }
      std::copy(a.palette.begin(), a.palette.end(), out);
      break;
    case proto::byteOf(proto::LightingDataKind::ColorCorrection):
      // Unlike the two blocks above, a new correction leaves direct-drive colours in place.
      if (write) std::copy_n(q.begin() + kPayloadAt, a.correction.size(), a.correction.begin());
      std::copy(a.correction.begin(), a.correction.end(), out);
      break;
    default:
      break;
  }
  return r;
}

// The order of the tests is the priority. A driven colour wins even while the area is off; an area
// that is off shows black but still reports the LED's stored flag; then comes a custom colour, and
// last the palette.
LedEntry shown(const LightingState& s, std::size_t area, const LightingAreaSettings& a, std::size_t led) {
  if (const auto& d = s.driven[area][led]) return *d;
  const LedEntry& custom = a.leds[led];
  if (a.base[kOpen] == kClosed) return {0, 0, 0, custom[3]};
  if (custom[3] == kCustomFlag) return custom;
  // Wraps the selection to the eight entries so the index stays inside the palette: selection 5
  // starts at byte 20, and 13 does too.
  const std::size_t colour = (a.base[kSelect] % kPaletteEntries) * kEntrySize;
  return {a.palette[colour], a.palette[colour + 1], a.palette[colour + 2], 0};
}

// The LEDs of page or packet `n` that the area has.
std::pair<std::size_t, std::size_t> ledsOf(std::size_t n, std::size_t count) {
  // Returns a half-open range cut to the table. With 126 LEDs, page 8 gives 120 to 126, and page 9
  // gives 126 to 126, so the callers' loops do nothing.
  const std::size_t first = std::min(n * kLedsPerPage, count);
  return {first, std::min(first + kLedsPerPage, count)};
}

// Reports the colours in effect, so they can differ from the custom entries stored for the same
// LEDs.
Report readBack(const LightingState& s, std::size_t area, const LightingAreaSettings& a, const Report& q) {
  Report r = head(q);
  const auto [first, end] = ledsOf(q[kSelectorAt], a.leds.size());
  for (std::size_t led = first; led < end; ++led) {
    const LedEntry e = shown(s, area, a, led);
    std::copy(e.begin(), e.end(), r.begin() + static_cast<std::ptrdiff_t>(kPayloadAt + (led - first) * kEntrySize));
  }
  return r;
}

// Stores the entries as sent, whatever their flag, and echoes them from the table. Slots past the
// last LED come back as zeros.
Report custom(LightingState& s, std::size_t area, LightingAreaSettings& a, const Report& q) {
  Report r = head(q);
  const auto [first, end] = ledsOf(q[kSelectorAt], a.leds.size());
  for (std::size_t led = first; led < end; ++led) {
    const std::size_t at = kPayloadAt + (led - first) * kEntrySize;
    std::copy_n(q.begin() + static_cast<std::ptrdiff_t>(at), kEntrySize, a.leds[led].begin());
    // Only the LEDs in this packet give up their driven colour; the rest of the area keeps it.
    s.driven[area][led].reset();
    std::copy(a.leds[led].begin(), a.leds[led].end(), r.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return r;
}

// Every LED the packet covers is overridden, whatever its flag byte says. The profile's stored
// settings are untouched, so ending the drive brings the old colours back.
void directDrive(LightingState& s, std::size_t area, const Report& q) {
  const auto [first, end] = ledsOf(q[kSelectorAt], s.driven[area].size());
  for (std::size_t led = first; led < end; ++led) {
    const std::size_t at = kPayloadAt + (led - first) * kEntrySize;
    LedEntry e{};
    std::copy_n(q.begin() + static_cast<std::ptrdiff_t>(at), kEntrySize, e.begin());
    s.driven[area][led] = e;
  }
}

// The sum is computed as int and cut before narrowing, so it cannot wrap: 95 goes to 100, and
// stepDown takes 5 to 0.
std::uint8_t stepUp(std::uint8_t v) { return static_cast<std::uint8_t>(std::min<int>(v + kLevelStep, kMaxLevel)); }
std::uint8_t stepDown(std::uint8_t v) { return static_cast<std::uint8_t>(std::max<int>(v - kLevelStep, 0)); }

// The firmware of one keyboard, shared by its group handler and its lighting keys.
struct LightingFirmware {
  // Belongs to this keyboard alone, while common is shared with whoever else holds it and supplies
  // the current profile.
  LightingState state;
  std::shared_ptr<CommonFirmwareState> common;
};

// Which keyboard runs which lighting firmware, for the lighting keys. Entries die with their
// keyboard's handlers.
std::map<const VirtualKeyboard*, std::weak_ptr<LightingFirmware>>& firmwareOf() {
  // The weak pointers leave ownership with the group handler, so this table never keeps a
  // keyboard's lighting alive.
  static std::map<const VirtualKeyboard*, std::weak_ptr<LightingFirmware>> table;
  return table;
}

}  // namespace

LightingAreaSettings factoryLightingArea(const LightingAreaSpec& area, bool doubleLighting) {
  LightingAreaSettings a;
  const bool keys = area.index == 0;
  const std::uint8_t open = keys && doubleLighting ? kOpenBoth : kOpenSingle;
  // The key matrix starts on a moving effect, the decorations on a steady colour.
  a.base = {open, static_cast<std::uint8_t>(keys ? 3 : 0), 80, 50, 0, static_cast<std::uint8_t>(keys ? 0 : 5)};
  for (std::size_t i = 0; i < kPaletteEntries; ++i) {
    const auto& rgb = kFactoryPalette[i];
    // The factory table is R G B but the stored palette is B G R, so the first and third bytes
    // change places. Orange, FF 80 00, is stored as 00 80 FF, and the fourth byte stays 0.
    a.palette[i * kEntrySize] = rgb[2];
    a.palette[i * kEntrySize + 1] = rgb[1];
    a.palette[i * kEntrySize + 2] = rgb[0];
  }
  a.correction = {100, 100, 100};
  a.leds.assign(ledCount(area), LedEntry{});
  return a;
}

// Every profile starts with its own copy of the factory settings, in the same order as the area
// list, so one position fits all three tables.
LightingState::LightingState(const KeyboardModel& model)
    : areas(lightingAreasOf(model)), doubleLighting(globalTraitsOf(model).doubleLighting) {
  for (auto& profile : profiles) {
    for (const auto& area : areas) profile.push_back(factoryLightingArea(area, doubleLighting));
  }
  // Uses the same LED count as the custom table, which shown() relies on when it indexes both with
  // one LED number.
  for (const auto& area : areas) driven.emplace_back(ledCount(area));
}

// Finds the area, then works on the settings of the current profile. The profile is read anew for
// each request, so a switch takes effect without any call into this code.
std::vector<Report> answerLightingGroup(LightingState& state, const CommonFirmwareState& common, const Report& q) {
  using proto::LightingCustomCommand;
  using proto::ReadWrite;
  followProfile(state, common);
  const std::uint8_t command = q[proto::kCommandByte];
  const auto area = areaOf(state, q);
  if (!area) {
    if (command == proto::byteOf(LightingCustomCommand::DirectDrive)) return {};
    // Relies on the sub-commands from Read to Custom having consecutive values. Those get a zero
    // payload for a missing area, others get no reply.
    const bool known = command >= proto::byteOf(ReadWrite::Read) && command <= proto::byteOf(LightingCustomCommand::Custom);
    return known ? std::vector<Report>{head(q)} : std::vector<Report>{};
  }
  LightingAreaSettings& settings = state.profiles[static_cast<std::size_t>(common.profile)][*area];
  switch (command) {
    case proto::byteOf(ReadWrite::Read): return {block(state, *area, settings, q, false)};
    case proto::byteOf(ReadWrite::Write): return {block(state, *area, settings, q, true)};
    case proto::byteOf(LightingCustomCommand::ReadBack): return {readBack(state, *area, settings, q)};
    case proto::byteOf(LightingCustomCommand::Custom): return {custom(state, *area, settings, q)};
    case proto::byteOf(LightingCustomCommand::DirectDrive): directDrive(state, *area, q); return {};
    default: return {};
  }
}

// Changes the stored block directly instead of going through storeBase, so each case keeps its own
// value in range.
Report applyLightingKey(LightingState& state, const CommonFirmwareState& common, LightingKey key) {
  followProfile(state, common);
  constexpr std::size_t kKeys = 0;
  auto& base = state.profiles[static_cast<std::size_t>(common.profile)][kKeys].base;
  switch (key) {
    // Switching on does not restore the earlier state: a double-lighting keyboard that had only
    // one light on comes back with both, other keyboards with 1.
    case LightingKey::Toggle: base[kOpen] = base[kOpen] == kClosed ? openCode(state, kKeys, kOpenBoth) : kClosed; break;
    // Effect 15 is followed by 0. The remainder also brings back a larger mode stored by a host:
    // 200 becomes 201 % 16 = 9.
    case LightingKey::NextEffect: base[kMode] = static_cast<std::uint8_t>((base[kMode] + 1) % kEffectCount); break;
    case LightingKey::Brighter: base[kLuminance] = stepUp(base[kLuminance]); break;
    case LightingKey::Dimmer: base[kLuminance] = stepDown(base[kLuminance]); break;
    case LightingKey::Faster: base[kSpeed] = stepUp(base[kSpeed]); break;
    case LightingKey::Slower: base[kSpeed] = stepDown(base[kSpeed]); break;
    case LightingKey::NextColour: base[kSelect] = static_cast<std::uint8_t>((base[kSelect] + 1) % kPaletteEntries); break;
  }
  // Without this, driven colours would go on hiding the change the key just made.
  endDirectDrive(state, kKeys);
  Report r{};
  r[0] = proto::byteOf(proto::CommandGroup::Lighting);
  r[1] = proto::byteOf(proto::ReadWrite::Read);
  r[kAreaAt] = state.areas[kKeys].index;
  r[kSelectorAt] = proto::byteOf(proto::LightingDataKind::Base);
  std::copy(base.begin(), base.end(), r.begin() + kPayloadAt);
  return r;
}

void installLightingFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common) {
  auto firmware = std::make_shared<LightingFirmware>(LightingFirmware{LightingState(keyboard.model()), common});
  auto& table = firmwareOf();
  // Drops entries whose handlers are gone, so the table does not grow as keyboards come and go.
  std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
  // Entries are keyed by address, so installing again on the same keyboard, or on a new one at a
  // reused address, replaces the old entry.
  table[&keyboard] = firmware;
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Lighting),
                           [firmware](VirtualKeyboard&, const Report& request) {
                             return answerLightingGroup(firmware->state, *firmware->common, request);
                           });
}

bool pressLightingKey(VirtualKeyboard& keyboard, LightingKey key) {
  auto& table = firmwareOf();
  const auto it = table.find(&keyboard);
  // Uses find so that an unknown keyboard adds no entry. The locked pointer holds the firmware
  // until the key has been handled, and it is null once the handler has been destroyed.
  const auto firmware = it == table.end() ? nullptr : it->second.lock();
  if (!firmware) return false;
  keyboard.sendUnsolicited(applyLightingKey(firmware->state, *firmware->common, key));
  return true;
}

}  // namespace quorvex::sim
