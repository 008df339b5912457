/*
 * Turns keyboard-wide settings into reports and reads the answers back. Builders translate member
 * names into bytes and place them after the group and sub-command; the result functions read fixed
 * offsets, mostly from byte 3 on. Nothing is remembered between calls, so the caller must hand
 * each reply to the decoder that belongs to its request. Small templates cover the enumerated
 * values and lists, while profile names pass through their own UTF-8 cutting and decoding.
 */
#include "device/protocol/global_setting_protocol.h"

#include <algorithm>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"

namespace quorvex::proto {

namespace {

constexpr int kGroup = byteOf(CommandGroup::Global);
constexpr int kValueAt = 3;       // single values and list totals
constexpr int kListAt = 4;        // list entries
// In a name reply byte 3 holds the slot index, so the text starts one byte later.
constexpr int kNameAt = 4;        // profile names, 32 bytes
constexpr int kColourAt = 3;      // R G B
constexpr std::size_t kMaxConfigSlots = 10;

int command(GlobalCommand c) { return byteOf(c); }

// The name is compared through its byte, so an unknown name, which becomes 0, counts as not
// writing.
bool isWrite(std::string_view crw) {
  return enumByte<crwType>(crw) == byteOf(crwType::Write);
}

// {key, value} of byte 3 in enumeration E.
template <class E>
EnumValue enumAt(ByteView r, std::size_t i = kValueAt) {
  const int value = at(r, i);
  const auto name = enumName<E>(value);
  return {name ? std::optional<std::string>(std::string(*name)) : std::nullopt, value};
}

// total = byte 3, then the names of bytes 4 ... 3 + total in enumeration E.
template <class E>
NameList enumListAt(ByteView r) {
  NameList out;
  out.total = at(r, kValueAt);
  for (int i = 0; i < out.total; ++i) out.list.push_back(enumAt<E>(r, kListAt + static_cast<std::size_t>(i)).key);
  return out;
}

// A Global report: group, sub-command, then `params`.
Report globalReport(GlobalCommand c, std::initializer_list<int> params) {
  std::vector<int> values{kGroup, command(c)};
  values.insert(values.end(), params);
  return buildReport(std::span<const int>(values));
}

// A crwType report that carries `value` only when writing.
Report selectorReport(GlobalCommand c, std::string_view crw, int value) {
  if (isWrite(crw)) return globalReport(c, {enumByte<crwType>(crw), value});
  return globalReport(c, {enumByte<crwType>(crw)});
}

}  // namespace

// With 31 ASCII letters and a two-byte character the name has 33 bytes: the cut starts at 32,
// finds a continuation byte, moves to 31 and drops the character whole. Reading name[cut] is in
// range because shorter names have already returned.
std::string fitConfigName(std::string_view name) {
  if (name.size() <= kConfigNameBytes) return std::string(name);
  std::size_t cut = kConfigNameBytes;
  // Back up over continuation bytes (10xxxxxx) to the start of the character that does not fit.
  while (cut > 0 && (static_cast<std::uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

std::string decodeUtf8(ByteView bytes) {
  // The WHATWG decoder: one U+FFFD per maximal invalid subpart.
  std::string out;
  // Appends one code point as one to four bytes: U+20AC becomes E2 82 AC.
  auto emit = [&out](std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  constexpr std::uint32_t kReplacement = 0xFFFD;
  // State of the character being read: needed is the number of continuation bytes its lead byte
  // announced, seen the number that have arrived, cp the bits so far. A needed of 0 means the next
  // byte starts a character.
  std::uint32_t cp = 0;
  int needed = 0, seen = 0;
  // Allowed range of the next continuation byte; some lead bytes narrow it.
  std::uint8_t lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (needed == 0) {
      if (b <= 0x7F) {
        emit(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1, cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // After E0 a second byte below A0 would be an overlong form; after ED one above 9F would
        // give a surrogate, D800 to DFFF.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2, cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF.
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3, cp = b & 0x07;
      } else {
        emit(kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {
      cp = 0, needed = 0, seen = 0, lower = 0x80, upper = 0xBF;
      emit(kReplacement);
      // E2 41 thus gives U+FFFD and then "A". The index cannot wrap, since a lead byte came
      // before, and needed is now 0, so the second pass consumes the byte.
      --i;  // the byte starts afresh
      continue;
    }
    // The narrowed range holds for the second byte only; later ones use the full 80 to BF.
    lower = 0x80, upper = 0xBF;
    // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      emit(cp);
      cp = 0, needed = 0, seen = 0;
    }
  }
  // Input that ends inside a character gives one U+FFFD for the whole fragment.
  if (needed != 0) emit(kReplacement);
  return out;
}

// The value is the index in the keyboard's list, not in the result, so skipped entries leave gaps:
// an empty entry followed by "R1KHz" gives one option with label "1KHz" and value 1.
std::vector<RateOption> rateOptions(const NameList& rates) {
  std::vector<RateOption> out;
  for (std::size_t i = 0; i < rates.list.size(); ++i) {
    if (!rates.list[i]) continue;
    const std::string& key = *rates.list[i];
    out.push_back({key.starts_with('R') ? key.substr(1) : key, static_cast<int>(i), key});
  }
  return out;
}

namespace globalSettingProtocol {

hid::OutReport GFSRestore(std::string_view scope) {
  return globalReport(GlobalCommand::ResetFactory, {enumByte<RestoreScope>(scope)});
}
EnumValue GFSRestoreResult(ByteView r) { return enumAt<RestoreScope>(r); }

hid::OutReport GFSParamSave(std::string_view scope) {
  return globalReport(GlobalCommand::SaveParam, {enumByte<SaveScope>(scope)});
}
EnumValue GFSParamSaveResult(ByteView r) { return enumAt<SaveScope>(r); }

// Builds the same report as GFSSystemSetting; crw decides whether the reply is a list or a single
// value, and so which decoder fits.
hid::OutReport GFSSystemSettingList(std::string_view crw, std::string_view os) {
  return selectorReport(GlobalCommand::SystemSetting, crw, enumByte<OsMode>(os));
}
NameList GFSSystemSettingResultList(ByteView r) { return enumListAt<OsMode>(r); }
hid::OutReport GFSSystemSetting(std::string_view crw, std::string_view os) {
  return selectorReport(GlobalCommand::SystemSetting, crw, enumByte<OsMode>(os));
}
EnumValue GFSSystemSettingResult(ByteView r) { return enumAt<OsMode>(r); }

hid::OutReport GFSRateOfReturnList() {
  return globalReport(GlobalCommand::ReportRateSetting, {byteOf(crwType::ReadList)});
}
NameList GFSRateOfReturnListResult(ByteView r) { return enumListAt<ReportRate>(r); }
hid::OutReport GFSRateOfReturn(std::string_view crw, std::string_view rate) {
  return selectorReport(GlobalCommand::ReportRateSetting, crw, enumByte<ReportRate>(rate));
}
EnumValue GFSRateOfReturnResult(ByteView r) { return enumAt<ReportRate>(r); }

hid::OutReport GFSConfigSwitchList(std::string_view crw) {
  return globalReport(GlobalCommand::ConfigSwitch, {enumByte<crwType>(crw)});
}
// The reply holds only a count, so the names come from the positions 0, 1, 2 and so on. The total
// is reported uncapped: 12 gives a total of 12 with ten entries.
NameList GFSConfigSwitchListResult(ByteView r) {
  NameList out;
  out.total = at(r, kValueAt);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(out.total), kMaxConfigSlots);
  for (std::size_t i = 0; i < n; ++i) {
    const auto name = enumName<ConfigSlot>(static_cast<int>(i));
    out.list.push_back(name ? std::optional<std::string>(std::string(*name)) : std::nullopt);
  }
  return out;
}
hid::OutReport GFSConfigSwitch(std::string_view crw, std::string_view slot) {
  return selectorReport(GlobalCommand::ConfigSwitch, crw, enumByte<ConfigSlot>(slot));
}
EnumValue GFSConfigSwitchResult(ByteView r) { return enumAt<ConfigSlot>(r); }

hid::OutReport GFSConfigNameGet(int index) {
  // The reply repeats the selector and the slot: a profile switch's reply is not a name.
  return hid::echoing(globalReport(GlobalCommand::ConfigSwitch, {kConfigNameRead, index}), {2, 3});
}
std::string GFSConfigNameGetResult(ByteView r) {
  Bytes name;
  // Zero bytes are skipped, not taken as the end: 41 00 42 reads as "AB".
  for (std::size_t i = kNameAt; i < kNameAt + kConfigNameBytes; ++i) {
    if (at(r, i) != 0) name.push_back(at(r, i));
  }
  return decodeUtf8(name);
}
hid::OutReport GFSConfigNameSet(int index, std::string_view name) {
  std::vector<int> values{kGroup, command(GlobalCommand::ConfigSwitch), kConfigNameWrite, index};
  // The cast keeps bytes from 0x80 up positive where char is signed; 0xC3 would otherwise become a
  // negative int.
  for (char c : fitConfigName(name)) values.push_back(static_cast<std::uint8_t>(c));
  return hid::echoing(buildReport(std::span<const int>(values)), {2, 3});
}
Bytes GFSConfigNameSetResult(ByteView r) { return Bytes(r.begin(), r.end()); }

hid::OutReport GFSCalibration(std::string_view calibrationSwitch) {
  return globalReport(GlobalCommand::CalibrationSetting, {enumByte<CalibrationSwitch>(calibrationSwitch)});
}
EnumValue GFSCalibrationResult(ByteView r) { return enumAt<CalibrationSwitch>(r); }

hid::OutReport GFSAxisLibQuery(std::string_view query) {
  return globalReport(GlobalCommand::AxisLibraryQuery, {enumByte<AxisLibQuery>(query)});
}
AxisList GFSAxisLibQueryAllResult(ByteView r) {
  AxisList out;
  out.total = at(r, kValueAt);
  for (int i = 0; i < out.total; ++i) {
    // Two bytes per id, low byte first: entry 2 is in bytes 8 and 9.
    const std::size_t low = kListAt + 2 * static_cast<std::size_t>(i);
    out.list.push_back(readU16le(at(r, low), at(r, low + 1)));
  }
  return out;
}
// Here byte 3 is the switch id itself, whereas in the reply to the full query it is the total.
int GFSAxisLibQueryCurrentResult(ByteView r) { return at(r, kValueAt); }

hid::OutReport GFSLightingAreaQuery() { return globalReport(GlobalCommand::EffectAreaQuery, {0}); }
LightingAreas GFSLightingAreaQueryResult(ByteView r) {
  LightingAreas out;
  out.total = at(r, kValueAt);
  for (int i = 0; i < out.total; ++i) {
    // Four bytes per area: area 1 is in bytes 8 to 11.
    const std::size_t base = kListAt + 4 * static_cast<std::size_t>(i);
    out.areas.push_back({at(r, base), at(r, base + 1), at(r, base + 2), at(r, base + 3)});
  }
  return out;
}

hid::OutReport GFSDefaultAxisSet(int id) { return globalReport(GlobalCommand::ModifyDefaultAxis, {kSelectorWrite, id}); }
hid::OutReport GFSDefaultAxisGet() { return globalReport(GlobalCommand::ModifyDefaultAxis, {kSelectorRead}); }

hid::OutReport GFSDoubleLightingQuery() { return globalReport(GlobalCommand::DoubleLightingQuery, {0}); }
int GFSDoubleLightingResult(ByteView r) { return at(r, kValueAt); }

hid::OutReport GFSSpecialLightingQuery() { return globalReport(GlobalCommand::SpecialLightingQuery, {0}); }
int GFSSpecialLightingResult(ByteView r) {
  switch (at(r, kValueAt)) {
    case 1: return 3;
    case 2: return 5;
    default: return 1;
  }
}

hid::OutReport GFSRtPrecisionGet() { return globalReport(GlobalCommand::RtPrecisionQuery, {0}); }
// Decimal division avoids binary rounding noise: byte 5 gives 0.005.
double GFSRtPrecisionGetResult(ByteView r) { return exactDecimal("divide", at(r, kValueAt), 1000); }

hid::OutReport GFSLightingSleepTimeGet() { return globalReport(GlobalCommand::SleepTimeQuery, {kSelectorRead}); }
hid::OutReport GFSLightingSleepTimeSet(int minutes) {
  // Low byte first: 300 minutes (0x012C) go out as 2C 01.
  const auto v = u16le(static_cast<std::uint32_t>(minutes));
  return globalReport(GlobalCommand::SleepTimeQuery, {kSelectorWrite, v[0], v[1]});
}
int GFSLightingSleepTimeResult(ByteView r) { return readU16le(at(r, kValueAt), at(r, kValueAt + 1)); }

hid::OutReport GFSMacroSpaceInfoGet() { return globalReport(GlobalCommand::MacroSpaceInfoQuery, {0}); }
MacroSpaceInfo GFSMacroSpaceInfoGetResult(ByteView r) {
  return {at(r, kValueAt), readU16le(at(r, kValueAt + 1), at(r, kValueAt + 2))};
}

// Uses the crwType selectors, unlike the sleep time above, where 0 writes.
hid::OutReport shakeOptimizationGet() {
  return buildReport({kGroup, kShakeOptimizationCommand, byteOf(crwType::Read)});
}
hid::OutReport shakeOptimizationSet(bool enabled) {
  return buildReport({kGroup, kShakeOptimizationCommand, byteOf(crwType::Write), enabled ? 1 : 0});
}
// Any non-zero byte counts as on.
bool shakeOptimizationResult(ByteView r) { return at(r, kValueAt) != 0; }

hid::OutReport getDeviceShellColor(std::string_view crw) {
  return buildReport({kCustomGroup, 1, enumByte<crwType>(crw)});
}
ShellColor getDeviceShellColorData(ByteView r) {
  return {at(r, kColourAt), at(r, kColourAt + 1), at(r, kColourAt + 2)};
}
hid::OutReport setDeviceShellColor(std::string_view crw, const ShellColor& c) {
  // Without "Write" this becomes a plain read request and the colour is ignored.
  if (!isWrite(crw)) return getDeviceShellColor(crw);
  return buildReport({kCustomGroup, 1, enumByte<crwType>(crw), c.R, c.G, c.B, 0});
}
// Read and write replies carry the colour in the same three bytes.
ShellColor setDeviceShellColorData(ByteView r) { return getDeviceShellColorData(r); }
int customCommand(ByteView r) { return at(r, kValueAt); }

}  // namespace globalSettingProtocol

}  // namespace quorvex::proto
