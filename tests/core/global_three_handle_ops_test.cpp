// The Global, group 10, ThreeMode and Handle operations called by name through DeviceSdk::call
// against virtual keyboards: what they return, and that what they write is stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "device/protocol/codecs.h"
#include "device/sdk/event_table.h"
#include "link_fixture.h"
#include "sim/keyboard_model.h"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A keyboard that sends only the bytes it means: every input report of group 13 ends at its last
// byte that is not zero, as a real HID read may hand back fewer than 64 bytes.
class TrimmingBackend : public hid::HidBackend {
 public:
  // Only a reference is kept, so the wrapped backend must outlive this one.
  explicit TrimmingBackend(hid::HidBackend& inner) : inner_(inner) {}
  std::vector<hid::HidDeviceInfo> enumerate() override { return inner_.enumerate(); }
  std::unique_ptr<hid::HidConnection> open(const hid::HidDeviceInfo& info, hid::InputHandler onInput,
                                           hid::LostHandler onLost) override {
    // The closure holds its own copy of the handler, because it is called for reports that arrive
    // long after open has returned.
    auto trim = [onInput](std::span<const std::uint8_t> r) {
      std::size_t n = r.size();
      // The emptiness check must come before r[0] is read. For group 13 the loop can't go below
      // one byte, since the group number itself is not zero: 13 1 1 1 followed by zeros shrinks to
      // 4 bytes. Reports of other groups pass at full length.
      if (!r.empty() && r[0] == 13) {
        while (n > 0 && r[n - 1] == 0) --n;
      }
      // first(n) is a shorter view of the same bytes, not a copy, so it is valid no longer than
      // the original report.
      onInput(r.first(n));
    };
    return inner_.open(info, trim, std::move(onLost));
  }
  void watchHotplug(hid::HotplugHandler handler) override { inner_.watchHotplug(std::move(handler)); }
  void shutdown() override { inner_.shutdown(); }

 private:
  hid::HidBackend& inner_;
};

class OpsTest : public LinkFixture {
 protected:
  // Arguments are positional, which is why they travel as a JSON array and default to an empty
  // one. This helper is for calls that should succeed; callFailure returns the failure text of
  // those that should not.
  json call(const std::string& name, json args = json::array()) { return run(sdk->call(name, args)); }
  std::string callFailure(const std::string& name, json args = json::array()) { return failureOf(sdk->call(name, args)); }

  // Outlives the SDK, which TearDown destroys first.
  std::unique_ptr<TrimmingBackend> trimming;
};

// The JSON form in which operations return an enumeration member: its name together with its byte.
json enumValue(const char* key, int value) { return {{"key", key}, {"value", value}}; }

// The first `n` bytes of a reply handed back as a byte array.
std::vector<int> head(const json& bytes, std::size_t n) {
  std::vector<int> out;
  // Stopping at the shorter length means a reply that is too short gives a shorter vector and
  // fails the comparison, rather than being read past its end.
  for (std::size_t i = 0; i < n && i < bytes.size(); ++i) out.push_back(bytes[i].get<int>());
  return out;
}

TEST_F(OpsTest, EveryOperationOfTheThreeGroupsIsRegistered) {
  connect("magnetic-wired");
  for (const char* name :
       {"getSystemTypeList", "getSystemType", "setSystemType", "getRateOfReturnList", "getRateOfReturn",
        "setRateOfReturn", "getConfigList", "getConfig", "setConfig", "getConfigName", "setConfigName",
        "calibrationStart", "calibrationEnd", "getAxisList", "setDefaultAxis", "getDefaultAxis", "getMacroSpaceInfo",
        "getRtPrecision", "getLightingArea", "getDoubleLighting", "getSpecialLighting", "getLightingSleepTime",
        "setLightingSleepTime", "getDeviceShellColor", "setDeviceShellColor", "GFSRestore", "GFSParamSave",
        "getShakeOptimizationSwitch", "setShakeOptimizationSwitch", "getThreeModeBasicInfo", "setThreeModeSleepTime",
        "getThreeModeSleepTime", "getThreeModeName", "getKeyboardMode", "openHandleMode", "closeHandleMode"}) {
    // This only looks the names up and sends nothing, so it covers names whose operation this
    // keyboard would not answer.
    EXPECT_NE(sdk->operations().find(name), nullptr) << name;
  }
}

TEST_F(OpsTest, OsModeListsBothAndAWriteIsReadBack) {
  connect("magnetic-wired");
  EXPECT_EQ(call("getSystemTypeList"), (json{{"total", 2}, {"list", {"WIN", "MAC"}}}));
  EXPECT_EQ(call("getSystemType"), enumValue("WIN", 0));
  // The reply alone would not prove that anything was stored, so a separate read follows. Most
  // tests here use the same pair of steps.
  EXPECT_EQ(call("setSystemType", {"MAC"}), enumValue("MAC", 1));
  EXPECT_EQ(call("getSystemType"), enumValue("MAC", 1));
}

// The controller's own methods, as the configuration import calls them: members as enumerations.
TEST_F(OpsTest, TypedMembersAreWrittenAsTheirBytesAndReadBackByName) {
  connect("magnetic-wired");
  auto& global = sdk->globalSettingController;
  // Calling the controller directly skips the lookup by name and the JSON arguments, and the
  // result is a typed EnumValue. The reads by name further down show that both routes reach the
  // same setting.
  EXPECT_EQ(run(global.setSystemType(proto::OsMode::MAC)), (proto::EnumValue{"MAC", 1}));
  EXPECT_EQ(run(global.setRateOfReturn(proto::ReportRate::R500Hz)), (proto::EnumValue{"R500Hz", 4}));
  EXPECT_EQ(run(global.setConfig(proto::ConfigSlot::Config3)), (proto::EnumValue{"Config3", 2}));
  EXPECT_EQ(call("getSystemType"), enumValue("MAC", 1));
  EXPECT_EQ(call("getRateOfReturn"), enumValue("R500Hz", 4));
  EXPECT_EQ(call("getConfig"), enumValue("Config3", 2));
  // By name the operations take a member's number as well.
  EXPECT_EQ(call("setSystemType", {0}), enumValue("WIN", 0));
  // Slot numbers start at zero while the names start at one, so 1 is Config2.
  EXPECT_EQ(call("setConfig", {1}), enumValue("Config2", 1));
}

TEST_F(OpsTest, RateListComesWithOptionsAndAWrittenRateIsReadBack) {
  connect("magnetic-wired");
  const json list = call("getRateOfReturnList");
  EXPECT_EQ(list["total"], 7);
  EXPECT_EQ(list["list"][0], "R8KHz");
  EXPECT_EQ(list["options"][0], (json{{"label", "8KHz"}, {"value", 0}, {"key", "R8KHz"}}));
  // The value here is the rate's own code, 3 for R1KHz. The value inside an option is its place in
  // the list, so the two numbers are not interchangeable.
  EXPECT_EQ(call("getRateOfReturn"), enumValue("R1KHz", 3));
  EXPECT_EQ(call("setRateOfReturn", {"R8KHz"}), enumValue("R8KHz", 0));
  EXPECT_EQ(call("getRateOfReturn"), enumValue("R8KHz", 0));
}

TEST_F(OpsTest, WirelessKeyboardListsFourRatesFromOneKilohertzAndRefusesOthers) {
  connect("tri-mode");
  const json options = call("getRateOfReturnList")["options"];
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0]["label"], "1KHz");
  EXPECT_EQ(options[3]["label"], "125Hz");
  // Asking for a rate the keyboard lacks is not reported as a failure. The call succeeds with the
  // unchanged 1 kHz, so a caller has to compare the reply with what it asked for.
  EXPECT_EQ(call("setRateOfReturn", {"R8KHz"}), enumValue("R1KHz", 3)) << "the reply tells the rate in effect";
  EXPECT_EQ(call("setRateOfReturn", {"R250Hz"}), enumValue("R250Hz", 5));
  EXPECT_EQ(call("getRateOfReturn"), enumValue("R250Hz", 5));
}

TEST_F(OpsTest, ProfileSwitchIsStoredAndAnnouncedAsSwitchConfig) {
  connect("magnetic-wired");
  std::vector<json> switches;
  // The handler records each event's payload, so the checks below can count events as well as
  // inspect them.
  sdk->on(sdk::SdkEvent::SWITCHCONFIG, [&](const json& p) { switches.push_back(p); });
  EXPECT_EQ(call("getConfigList"), (json{{"total", 4}, {"list", {"Config1", "Config2", "Config3", "Config4"}}}));
  EXPECT_EQ(call("getConfig"), enumValue("Config1", 0));
  // The keyboard's own notice of a profile change has the same first bytes as the reply to
  // getConfig, so a plain read raises the event too. It is cleared before the write to keep the
  // next count exact.
  ASSERT_EQ(switches.size(), 1u) << "the reply to the read starts 2 3 1";
  switches.clear();

  EXPECT_EQ(call("setConfig", {"Config3"}), enumValue("Config3", 2));
  // The reply to a write starts 2 3 2 and raises nothing. The event comes from a separate notice
  // that the keyboard sends, which needs a moment to arrive.
  runFor(20ms);
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0], enumValue("Config3", 2));
  EXPECT_EQ(call("getConfig"), enumValue("Config3", 2));

  switches.clear();
  EXPECT_EQ(call("setConfig", {2}), enumValue("Config3", 2)) << "a slot may be given by number";
  // The wait matters here as well: without it the list could be empty just because a notice had
  // not arrived yet.
  runFor(20ms);
  EXPECT_TRUE(switches.empty()) << "no change, no notice";
}

TEST_F(OpsTest, ProfileNamesAreStoredPerSlotAndCutToThirtyTwoBytes) {
  auto& kb = connect("magnetic-wired");
  EXPECT_EQ(call("getConfigName", {0}), "") << "no name at first";
  const json reply = call("setConfigName", {1, "Gamer1"});
  // setConfigName returns the raw report and not a decoded record, so the checks address bytes:
  // group, sub-command, then the first letter of the name at 4.
  ASSERT_EQ(reply.size(), 64u);
  EXPECT_EQ(reply[0], 2);
  EXPECT_EQ(reply[2], 4);
  EXPECT_EQ(reply[4], 'G');
  EXPECT_EQ(call("getConfigName", {1}), "Gamer1");
  // Number 1 and the name Config2 address the same slot, and slot 0 must stay untouched by the
  // write.
  EXPECT_EQ(call("getConfigName", {"Config2"}), "Gamer1");
  EXPECT_EQ(call("getConfigName", {0}), "");

  std::string keys;
  for (int i = 0; i < 11; ++i) keys += "键";
  call("setConfigName", {"Config4", keys});
  // The name starts at byte 4, so 30 bytes end at 33 and byte 34 is the first one behind it. A cut
  // at 32 bytes would have left part of the eleventh character there.
  EXPECT_EQ(kb.received().back()[34], 0) << "ten characters, 30 bytes, were sent";
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "键";
  EXPECT_EQ(call("getConfigName", {3}), ten);
  call("setConfigName", {0, std::string(40, 'x')});
  EXPECT_EQ(call("getConfigName", {0}), std::string(32, 'x'));
}

TEST_F(OpsTest, ShakeOptimizationIsKeptPerProfile) {
  connect("magnetic-wired");
  EXPECT_EQ(call("getShakeOptimizationSwitch"), (json{{"enabled", true}}));
  // The switch takes 0 as well as a boolean, as the last call of this test shows with true.
  EXPECT_EQ(call("setShakeOptimizationSwitch", {0}), (json{{"enabled", false}}));
  EXPECT_EQ(call("getShakeOptimizationSwitch"), (json{{"enabled", false}}));
  call("setConfig", {"Config2"});
  // Profile 1 was just switched off, so an enabled switch here can only belong to profile 2. Going
  // back to Config1 then shows that its value survived the change of profile.
  EXPECT_EQ(call("getShakeOptimizationSwitch"), (json{{"enabled", true}})) << "profile 2 keeps its own switch";
  call("setConfig", {"Config1"});
  EXPECT_EQ(call("getShakeOptimizationSwitch"), (json{{"enabled", false}}));
  EXPECT_EQ(call("setShakeOptimizationSwitch", {true}), (json{{"enabled", true}}));
}

TEST_F(OpsTest, ShakeOptimizationIsUnknownToFirmwareBeforeProtocolOneTwoOne) {
  connect("tri-mode");  // protocol 1.2.0.0
  // A command the firmware doesn't know gets no answer at all, so the caller sees a timeout
  // instead of an error reply.
  EXPECT_EQ(callFailure("getShakeOptimizationSwitch"), "timeout");
}

TEST_F(OpsTest, CalibrationStartsAndEnds) {
  connect("magnetic-wired");
  EXPECT_EQ(call("calibrationStart"), enumValue("Open", 0));
  EXPECT_EQ(call("calibrationEnd"), enumValue("Close", 1));
}

TEST_F(OpsTest, SwitchLibraryIsOnlineForNewFirmwareAndListedByOldFirmware) {
  connect("magnetic-wired");
  // For this firmware the operation succeeds with an empty list, so a total of 0 must not be taken
  // to mean that no switches are supported.
  EXPECT_EQ(call("getAxisList"), (json{{"total", 0}, {"list", json::array()}}));
}

TEST_F(OpsTest, OldFirmwareListsItsSwitchIdsAndLacksNewerQueries) {
  connect("legacy");  // protocol 1.0.5.0
  EXPECT_EQ(call("getAxisList"), (json{{"total", 3}, {"list", {0x0101, 0x0102, 0x0203}}}));
  // Precision and sleep time still give a value on this firmware, while the two queries below end
  // in a timeout. Callers have to be ready for both outcomes.
  EXPECT_EQ(call("getRtPrecision"), (json{{"min", 0.01}}));
  EXPECT_EQ(call("getLightingSleepTime"), 0);
  EXPECT_EQ(callFailure("getMacroSpaceInfo"), "timeout") << "macro space is read from 1.1.4.0 on";
  EXPECT_EQ(callFailure("getRateOfReturnList"), "timeout") << "report rates exist from 1.0.7.0 on";
}

TEST_F(OpsTest, DefaultSwitchIsWrittenAndReadAsRawReplies) {
  connect("magnetic-wired");
  const json set = call("setDefaultAxis", {5});
  ASSERT_EQ(set.size(), 64u);
  // Both replies carry the switch number in byte 3 and differ in byte 2, which is 0 for the write
  // and 1 for the read.
  EXPECT_EQ(head(set, 4), (std::vector<int>{2, 9, 0, 5}));
  const json get = call("getDefaultAxis");
  EXPECT_EQ(head(get, 4), (std::vector<int>{2, 9, 1, 5}));
}

TEST_F(OpsTest, LightingAreasStartWithTheKeyMatrix) {
  auto& kb = connect("magnetic-wired");
  const json areas = call("getLightingArea");
  ASSERT_GE(areas["total"].get<int>(), 1);
  EXPECT_EQ(areas["areas"].size(), areas["total"].get<std::size_t>());
  // The expected count comes from the model's geometry, because a 6 by 21 matrix has 126 cells and
  // not every one of them need hold a key.
  EXPECT_EQ(areas["areas"][0], (json{{"index", 0}, {"count", sim::keyCount(kb.model().geometry)}, {"rows", 6}, {"cols", 21}}));
  for (std::size_t i = 1; i < areas["areas"].size(); ++i) {
    const json& a = areas["areas"][i];
    EXPECT_EQ(a["index"], i);
    // Areas after the matrix are full grids, so here the count does equal rows times columns.
    EXPECT_EQ(a["count"], a["rows"].get<int>() * a["cols"].get<int>());
  }
  EXPECT_EQ(call("getDoubleLighting"), (json{{"doubleLighting", 1}}));
  // Reading the value has a side effect: the same reply sets the lamp type kept by the device
  // base. That is why this check must follow the call above.
  EXPECT_EQ(sdk->deviceBase().lamp(), "DoubleLighting") << "the device base watches the double-lighting reply";
  EXPECT_EQ(call("getSpecialLighting"), (json{{"specialLighting", 1}}));
}

TEST_F(OpsTest, KnobKeyboardHasADecorationAreaAndFiveSpaceBarSegments) {
  connect("tri-mode");
  const json areas = call("getLightingArea");
  EXPECT_EQ(areas["total"], 2);
  // The keyboard sends a code and not the number itself; 5 segments is what code 2 decodes to.
  EXPECT_EQ(call("getSpecialLighting"), (json{{"specialLighting", 5}}));
  EXPECT_EQ(call("getDoubleLighting"), (json{{"doubleLighting", 0}}));
  EXPECT_EQ(sdk->deviceBase().lamp(), "SingleLighting");
}

TEST_F(OpsTest, PrecisionMacroSpaceAndSleepTime) {
  connect("magnetic-wired");
  EXPECT_EQ(call("getRtPrecision"), (json{{"min", 0.001}}));
  EXPECT_EQ(call("getMacroSpaceInfo"), (json{{"macroCount", 32}, {"macroNumber", 1920}}));
  EXPECT_EQ(call("getLightingSleepTime"), 0);
  // 300 needs both bytes of the value, 44 and 1, so this also fails if the high byte gets lost on
  // either way.
  EXPECT_EQ(call("setLightingSleepTime", {300}), 300);
  EXPECT_EQ(call("getLightingSleepTime"), 300);
  EXPECT_EQ(call("setLightingSleepTime", {0}), 0) << "never sleep";
}

TEST_F(OpsTest, ScreenKeyboardHasCoarserPrecision) {
  connect("screen");
  EXPECT_EQ(call("getRtPrecision"), (json{{"min", 0.005}}));
  EXPECT_EQ(call("getMacroSpaceInfo"), (json{{"macroCount", 16}, {"macroNumber", 960}}));
}

TEST_F(OpsTest, ShellColourIsStoredAndItsReadAlsoRaisesCustomCommand) {
  connect("magnetic-wired");
  std::vector<json> notices;
  sdk->on(sdk::SdkEvent::CUSTOMCOMMAND, [&](const json& p) { notices.push_back(p); });
  // The outer braces are the argument list and the next pair is the single colour object inside
  // it. With one level fewer, the object itself would stand in place of the argument list.
  EXPECT_EQ(call("setDeviceShellColor", {{{"R", 200}, {"G", 100}, {"B", 50}}}), (json{{"R", 200}, {"G", 100}, {"B", 50}}));
  EXPECT_TRUE(notices.empty()) << "the write's reply starts 10 1 2";
  EXPECT_EQ(call("getDeviceShellColor"), (json{{"R", 200}, {"G", 100}, {"B", 50}}));
  ASSERT_EQ(notices.size(), 1u);
  // The reply to a colour read shares its header with the custom command notice, and both decoders
  // look at byte 3. The red value 200 is therefore announced as the mode.
  EXPECT_EQ(notices[0], (json{{"mode", 200}}));
  // With the extra braces this is one argument holding three numbers, not three arguments.
  EXPECT_EQ(call("setDeviceShellColor", {{1, 2, 3}}), (json{{"R", 1}, {"G", 2}, {"B", 3}})) << "as an array";
}

TEST_F(OpsTest, KeyboardNoticesRaiseTheirEvents) {
  auto& kb = connect("magnetic-wired");
  std::vector<json> switches, notices;
  sdk->on(sdk::SdkEvent::SWITCHCONFIG, [&](const json& p) { switches.push_back(p); });
  sdk->on(sdk::SdkEvent::CUSTOMCOMMAND, [&](const json& p) { notices.push_back(p); });
  // Nothing was requested, so these reports can reach the handlers only as notices. 2 3 1 3 names
  // the slot with number 3, which is Config4.
  kb.sendUnsolicited(proto::buildReport({2, 3, 1, 3}));
  kb.sendUnsolicited(proto::buildReport({10, 1, 1, 4}));
  runFor(20ms);
  EXPECT_EQ(switches, (std::vector<json>{enumValue("Config4", 3)}));
  EXPECT_EQ(notices, (std::vector<json>{json{{"mode", 4}}}));
}

TEST_F(OpsTest, FactoryResetRestoresTheGroupsDefaults) {
  connect("magnetic-wired");
  // Each setting is first moved away from its default; otherwise the checks after the reset would
  // pass even if the reset did nothing.
  call("setSystemType", {"MAC"});
  call("setRateOfReturn", {"R125Hz"});
  call("setConfig", {"Config4"});
  call("setConfigName", {3, "Mine"});
  call("setLightingSleepTime", {45});
  call("setShakeOptimizationSwitch", {0});
  call("setDeviceShellColor", {{9, 9, 9}});
  call("calibrationStart");
  // Saving before the reset shows that GFSRestore goes back to the factory values and not to the
  // last saved ones.
  EXPECT_EQ(call("GFSParamSave", {"All"}), enumValue("All", 0));

  EXPECT_EQ(call("GFSRestore", {"All"}), enumValue("All", 0));
  EXPECT_EQ(call("getSystemType"), enumValue("WIN", 0));
  EXPECT_EQ(call("getRateOfReturn"), enumValue("R1KHz", 3));
  EXPECT_EQ(call("getConfig"), enumValue("Config1", 0));
  // Slot 3 is Config4, the profile that was active when the name was written. The reset clears its
  // name even though it also switches back to Config1.
  EXPECT_EQ(call("getConfigName", {3}), "");
  EXPECT_EQ(call("getLightingSleepTime"), 0);
  EXPECT_EQ(call("getShakeOptimizationSwitch"), (json{{"enabled", true}}));
  // The default colour is left open; the check only requires that the written one is gone.
  EXPECT_NE(call("getDeviceShellColor"), (json{{"R", 9}, {"G", 9}, {"B", 9}}));
}

TEST_F(OpsTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  auto& kb = connect("magnetic-wired");
  // Connecting exchanges reports of its own. They are dropped here so that the final check sees
  // nothing but what the refused calls might have sent.
  kb.clearReceived();
  // Several values sit just outside a limit: slot 4 where the last is 3, 256 for one byte, 70000
  // where 16 bits end at 65535. 4294967296 is 2 to the power 32 and would turn into an acceptable
  // 0 if it were narrowed before the check. "8KHz" is an option's label, whereas the operation
  // expects the key R8KHz.
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"setConfig", {"Config9"}}, {"setConfig", {4}}, {"setSystemType", {"LINUX"}}, {"setRateOfReturn", {"8KHz"}},
           {"GFSRestore", json::array()}, {"getConfigName", {"x"}}, {"setLightingSleepTime", {70000}},
           {"setDefaultAxis", {256}}, {"setDeviceShellColor", {{1, 2}}}, {"setShakeOptimizationSwitch", {2}},
           {"setThreeModeSleepTime", {5}}, {"setThreeModeSleepTime", {-1, 5}}, {"openHandleMode", {"x"}},
           {"setDeviceShellColor", {{{"R", 1}, {"G", 2}}}}, {"setDeviceShellColor", {{1, 2, 256}}},
           {"setConfigName", {0}}, {"setDefaultAxis", {1.5}}, {"setThreeModeSleepTime", {5, 4294967296LL}}}) {
    const std::string failure = callFailure(name, args);
    EXPECT_TRUE(failure.starts_with("Invalid arguments for " + name)) << name << " " << args.dump() << ": " << failure;
  }
  EXPECT_TRUE(kb.received().empty());
}

TEST_F(OpsTest, WirelessInformationAndSleepTimesOfTheTriModeKeyboard) {
  connect("tri-mode");
  EXPECT_EQ(call("getThreeModeBasicInfo"), (json{{"mode", 0}, {"charge", 1}, {"battery", 87}}));
  EXPECT_EQ(call("setThreeModeSleepTime", {5, 30}), (json{{"shallowSleepTime", 5}, {"deepSleepTime", 30}}));
  // Both times differ from the first write, so the read below can't pass on values left over from
  // it.
  EXPECT_EQ(call("setThreeModeSleepTime", {10, 120}), (json{{"shallowSleepTime", 10}, {"deepSleepTime", 120}}));
  EXPECT_EQ(call("getThreeModeSleepTime"), (json{{"shallowSleepTime", 10}, {"deepSleepTime", 120}}));
}

TEST_F(OpsTest, WiredKeyboardDoesNotAnswerTheWirelessGroup) {
  connect("magnetic-wired");
  EXPECT_EQ(callFailure("getThreeModeBasicInfo"), "timeout");
  EXPECT_EQ(callFailure("getThreeModeSleepTime"), "timeout");
}

TEST_F(OpsTest, ModeNamesNeedNoExchange) {
  auto& kb = connect("magnetic-wired");
  kb.clearReceived();
  EXPECT_EQ(call("getThreeModeName", {1}), "2.4G");
  EXPECT_EQ(call("getThreeModeName", {2}), "蓝牙1");
  EXPECT_EQ(call("getThreeModeName", {7}), "未知模式");
  // 4294967297 is 2 to the power 32 plus 1. Narrowed to 32 bits it would be 1 and come back as the
  // 2.4G name.
  EXPECT_EQ(call("getThreeModeName", {4294967297LL}), "未知模式") << "not mode 1 with its high bits cut off";
  EXPECT_TRUE(kb.received().empty());
}

TEST_F(OpsTest, ShortWirelessRepliesFailWithDataTooShort) {
  // The wrapper has to exist before connect, which is given the pointer and opens the keyboard
  // through it.
  trimming = std::make_unique<TrimmingBackend>(backend);
  auto& kb = connect("tri-mode", trimming.get());
  // Information without the battery byte; sleep times with deep sleep 0 (cut to six bytes).
  kb.setGroupHandler(13, [](sim::VirtualKeyboard&, const proto::Report& q) {
    // Without its trailing zeros this reply is 4 bytes long, one short of the battery byte at
    // index 4.
    if (q[1] == 1) return std::vector<proto::Report>{proto::buildReport({13, 1, 1, 1})};
    // The request's sub-command is repeated so that the reply matches both the read and the write.
    // The final 1 keeps the first number's four bytes from being trimmed, and the second number is
    // missing entirely.
    return std::vector<proto::Report>{proto::buildReport({13, q[1], 5, 0, 0, 1})};
  });
  EXPECT_EQ(callFailure("getThreeModeBasicInfo"), "数据长度不足");
  EXPECT_EQ(callFailure("getThreeModeSleepTime"), "数据长度不足");
  // The first time is read as 32 bits with the low byte first: 5, 0, 0, 1 gives 5 + 16777216, or
  // 16777221. The missing second time reads as 0. The same six bytes made the read fail just
  // above.
  EXPECT_EQ(call("setThreeModeSleepTime", {5, 0}), (json{{"shallowSleepTime", 16777221}, {"deepSleepTime", 0}}))
      << "the write's reply is decoded without a length check";

  // The new handler replaces the earlier one. Its last byte is 95 and not zero, so trimming stops
  // there and exactly five bytes arrive.
  kb.setGroupHandler(13, [](sim::VirtualKeyboard&, const proto::Report&) {
    return std::vector<proto::Report>{proto::buildReport({13, 1, 1, 1, 95})};
  });
  EXPECT_EQ(call("getThreeModeBasicInfo"), (json{{"mode", 1}, {"charge", 1}, {"battery", 95}})) << "five bytes suffice";
}

TEST_F(OpsTest, GamepadModeOpensAsClassicAndClosesAfterTheSwitchWait) {
  connect("gamepad");
  EXPECT_EQ(sdk->handleController.options().switchWaitMs, 3000) << "3 s by default";
  // A shorter wait keeps the test quick while still being long enough to measure below.
  sdk->handleController.setOptions({40});
  const json off = call("getKeyboardMode");
  EXPECT_EQ(off, (json{{"xboxSupported", true}, {"normalSupported", true}, {"handleEnabled", false}, {"mode", 0},
                       {"xVid", 0x045E}, {"xPid", 0x028E}, {"nVid", 0x1CA6}, {"nPid", 0x2C0B}}));

  // steady_clock never jumps when the system time is set, so the measured wait can be relied on.
  const auto start = std::chrono::steady_clock::now();
  const json opened = call("openHandleMode", {2});
  // Only the lower bound is checked, since a busy machine may take any amount longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 40ms);
  // Byte 2 carries the gamepad type when opening. Closing uses the same command with 0 in that
  // place.
  EXPECT_EQ(head(opened, 3), (std::vector<int>{16, 2, 2}));
  json on = call("getKeyboardMode");
  EXPECT_EQ(on["handleEnabled"], true);
  EXPECT_EQ(on["mode"], 2);

  // The type changes from 2 to 1 without closing first, so opening again must be accepted while
  // the mode is on.
  call("openHandleMode", {1});
  EXPECT_EQ(call("getKeyboardMode")["mode"], 1) << "changing the type while on";

  const json closed = call("closeHandleMode");
  EXPECT_EQ(head(closed, 3), (std::vector<int>{16, 2, 0}));
  // A fresh read after closing confirms that the keyboard itself left the mode; the reply to the
  // close would not show that.
  on = call("getKeyboardMode");
  EXPECT_EQ(on["handleEnabled"], false);
  EXPECT_EQ(on["mode"], 0);
}

TEST_F(OpsTest, KeyboardWithoutGamepadModeDoesNotAnswerTheHandleGroup) {
  connect("magnetic-wired");
  // The switch wait is set to zero so that the default 3 seconds can't add to the time spent on
  // the timeouts.
  sdk->handleController.setOptions({0});
  EXPECT_EQ(callFailure("getKeyboardMode"), "timeout");
  EXPECT_EQ(callFailure("openHandleMode", {1}), "timeout");
}

}  // namespace
}  // namespace quorvex::testing
