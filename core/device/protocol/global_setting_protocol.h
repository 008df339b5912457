#pragma once
// Global group (2) and group 10: keyboard-wide settings, profiles, capability queries, the shell
// colour and the keyboard's custom-mode notice. Builders take enumeration member names ("Write",
// "Config3", "R1KHz"); an unknown name becomes byte 0, as the firmware expects. Replies are decoded
// without checks (a short reply reads as zeros).
//
// Two selector conventions live in this group: byte 2 is a crwType (0 list, 1 read, 2 write) for
// OS mode, report rate, profile switch and shell colour; but 1 reads and 0 writes for the default
// switch and the lighting sleep time, and 3 reads and 4 writes the profile names.
//
//   GFSRestore            2 1 scope                     ^ 2 1 . scope
//   GFSParamSave          2 2 scope                     ^ 2 2 . scope
//   GFSConfigSwitchList   2 3 0                         ^ 2 3 0 total
//   GFSConfigSwitch       2 3 crw [slot]                ^ 2 3 crw slot          (2 3 1 is also a notice)
//   GFSConfigNameGet      2 3 3 index                   ^ 2 3 3 index name(32, UTF-8, zero-padded)
//   GFSConfigNameSet      2 3 4 index name(<=32)        ^ the request echoed
//   GFSSystemSetting(List) 2 4 crw [os]                 ^ 2 4 crw os | 2 4 0 total os...
//   GFSRateOfReturnList   2 5 0                         ^ 2 5 0 total rate...
//   GFSRateOfReturn       2 5 crw [rate]                ^ 2 5 crw rate
//   GFSCalibration        2 6 switch                    ^ 2 6 switch switch
//   GFSAxisLibQuery       2 7 query                     ^ 2 7 query total id(16 LE)...
//   GFSLightingAreaQuery  2 8 0                         ^ 2 8 0 total (index count rows cols)...
//   GFSDefaultAxisSet/Get 2 9 0 id | 2 9 1              ^ 2 9 sel id (not decoded)
//   GFSDoubleLightingQuery 2 10 0                       ^ 2 10 0 flag
//   GFSSpecialLightingQuery 2 11 0                      ^ 2 11 0 code(0|1|2 -> 1|3|5 segments)
//   GFSRtPrecisionGet     2 12 0                        ^ 2 12 0 thousandths
//   GFSLightingSleepTime  2 13 1 | 2 13 0 minutes(16 LE) ^ 2 13 sel minutes(16 LE)
//   GFSMacroSpaceInfoGet  2 14 0                        ^ 2 14 0 count number(16 LE)
//   shakeOptimization     2 15 1 | 2 15 2 enabled       ^ 2 15 sel enabled      (Quorvex's own, see below)
//   shell colour          10 1 crw [R G B 0]            ^ 10 1 crw R G B        (10 1 1 is also a notice)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

// The anti-self-display ("shakeOptimization") switch has no command of its own in the keyboards'
// protocol; Quorvex defines it as sub-command 15 of the Global group, agreed with the virtual
// firmware: read 2 15 1 ^ 2 15 1 enabled; write 2 15 2 enabled ^ 2 15 2 enabled (0 off, 1 on).
inline constexpr std::uint8_t kShakeOptimizationCommand = 15;

// A single enumerated value: the member name of `value`, or nothing when no member has it.
struct EnumValue {
  std::optional<std::string> key;
  int value = 0;
  bool operator==(const EnumValue&) const = default;
};

// A list of enumerated values; entries without a member name are nothing.
struct NameList {
  int total = 0;
  std::vector<std::optional<std::string>> list;
  bool operator==(const NameList&) const = default;
};

struct AxisList {
  int total = 0;
  std::vector<std::uint16_t> list;  // switch ids
  bool operator==(const AxisList&) const = default;
};

struct LightingAreaInfo {
  int index = 0;
  int count = 0;  // LEDs in the area
  int rows = 0;
  int cols = 0;
  bool operator==(const LightingAreaInfo&) const = default;
};

struct LightingAreas {
  int total = 0;
  std::vector<LightingAreaInfo> areas;
  bool operator==(const LightingAreas&) const = default;
};

struct MacroSpaceInfo {
  int macroCount = 0;   // macros the keyboard stores
  int macroNumber = 0;  // event words all macros together may hold
  bool operator==(const MacroSpaceInfo&) const = default;
};

struct ShellColor {
  int R = 0, G = 0, B = 0;
  bool operator==(const ShellColor&) const = default;
};

// One entry of the report-rate selector: the name without its leading "R", the position in the
// keyboard's list, the member name.
struct RateOption {
  std::string label;
  int value = 0;
  std::string key;
  bool operator==(const RateOption&) const = default;
};

// Profile names on the wire: at most this many UTF-8 bytes.
inline constexpr std::size_t kConfigNameBytes = 32;

// The name cut to at most 32 UTF-8 bytes by dropping whole characters from its end.
std::string fitConfigName(std::string_view name);
// UTF-8 decoding as a web page's text decoder does it: every invalid sequence becomes U+FFFD, so
// the result is always valid UTF-8.
std::string decodeUtf8(ByteView bytes);
// The selector options of a rate list, in the keyboard's order; nameless entries are left out.
std::vector<RateOption> rateOptions(const NameList& rates);

namespace globalSettingProtocol {

// Selector bytes of the commands that do not use crwType.
inline constexpr std::uint8_t kSelectorWrite = 0;   // ModifyDefaultAxis, SleepTimeQuery
inline constexpr std::uint8_t kSelectorRead = 1;    // ModifyDefaultAxis, SleepTimeQuery
inline constexpr std::uint8_t kConfigNameRead = 3;   // ConfigSwitch
inline constexpr std::uint8_t kConfigNameWrite = 4;  // ConfigSwitch

hid::OutReport GFSRestore(std::string_view scope);
EnumValue GFSRestoreResult(ByteView reply);
hid::OutReport GFSParamSave(std::string_view scope);
EnumValue GFSParamSaveResult(ByteView reply);

hid::OutReport GFSSystemSettingList(std::string_view crw, std::string_view os = "WIN");
NameList GFSSystemSettingResultList(ByteView reply);
hid::OutReport GFSSystemSetting(std::string_view crw, std::string_view os = "WIN");
EnumValue GFSSystemSettingResult(ByteView reply);

hid::OutReport GFSRateOfReturnList();
NameList GFSRateOfReturnListResult(ByteView reply);
hid::OutReport GFSRateOfReturn(std::string_view crw, std::string_view rate = "");
EnumValue GFSRateOfReturnResult(ByteView reply);

hid::OutReport GFSConfigSwitchList(std::string_view crw = "ReadList");
// total = byte 3; the slot names of 0 ... total - 1, at most ten, nothing above Config4.
NameList GFSConfigSwitchListResult(ByteView reply);
hid::OutReport GFSConfigSwitch(std::string_view crw, std::string_view slot = "Config1");
EnumValue GFSConfigSwitchResult(ByteView reply);
hid::OutReport GFSConfigNameGet(int index);
std::string GFSConfigNameGetResult(ByteView reply);
// The name is cut with fitConfigName first.
hid::OutReport GFSConfigNameSet(int index, std::string_view name);
Bytes GFSConfigNameSetResult(ByteView reply);

hid::OutReport GFSCalibration(std::string_view calibrationSwitch = "Open");
EnumValue GFSCalibrationResult(ByteView reply);

hid::OutReport GFSAxisLibQuery(std::string_view query = "All");
AxisList GFSAxisLibQueryAllResult(ByteView reply);
// {id: byte 3}
int GFSAxisLibQueryCurrentResult(ByteView reply);

hid::OutReport GFSLightingAreaQuery();
LightingAreas GFSLightingAreaQueryResult(ByteView reply);

hid::OutReport GFSDefaultAxisSet(int id);
hid::OutReport GFSDefaultAxisGet();

hid::OutReport GFSDoubleLightingQuery();
int GFSDoubleLightingResult(ByteView reply);
hid::OutReport GFSSpecialLightingQuery();
// Lit segments under the space bar: 1, 3 or 5 for byte 3 = 0, 1 or 2; 1 for any other byte.
int GFSSpecialLightingResult(ByteView reply);
hid::OutReport GFSRtPrecisionGet();
// The smallest rapid-trigger step in millimetres (byte 3 thousandths, exact to three places).
double GFSRtPrecisionGetResult(ByteView reply);

hid::OutReport GFSLightingSleepTimeGet();
hid::OutReport GFSLightingSleepTimeSet(int minutes);
int GFSLightingSleepTimeResult(ByteView reply);

hid::OutReport GFSMacroSpaceInfoGet();
MacroSpaceInfo GFSMacroSpaceInfoGetResult(ByteView reply);

hid::OutReport shakeOptimizationGet();
hid::OutReport shakeOptimizationSet(bool enabled);
bool shakeOptimizationResult(ByteView reply);

hid::OutReport getDeviceShellColor(std::string_view crw = "Read");
ShellColor getDeviceShellColorData(ByteView reply);
hid::OutReport setDeviceShellColor(std::string_view crw, const ShellColor& colour);
ShellColor setDeviceShellColorData(ByteView reply);
// The keyboard's notice 10 1 1 mode: {mode: byte 3}.
int customCommand(ByteView reply);

}  // namespace globalSettingProtocol

}  // namespace quorvex::proto
