// A factory reset reaches every command group of the virtual keyboard, limited to its scope.
#include "link_fixture.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;

// Starts each test with a newly plugged keyboard and offers helpers that change or read back one
// value from each of three groups: keycodes, macros and lighting. The tests change values, reset,
// and compare what the keyboard then reports.
class FactoryReset : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    plug("magnetic-wired");
    makeSdk();
    openFirst();
  }
  // run drives the operation to its end before returning, so the op reference stays valid
  // throughout.
  json call(const std::string& op, json args) { return run(sdk->call(op, std::move(args))); }

  // Changes a keycode and a macro; returns the factory keycode.
  int changeBoth() {
    // The factory keycode is read before the write, so call this only while the key is untouched;
    // a second call would return 0x1152.
    const json key = {{"layer", 0}, {"row", 2}, {"col", 3}};
    const int factory = call("getKeyCode", json::array({key}))["keycode"];
    json write = key;
    write["keycode"] = 0x1152;
    call("setKeyCode", json::array({write}));
    call("setMacroMode", json::array({{{"macroId", 0}, {"mode", 1}, {"actNum", 2}, {"repNum", 3}, {"valid", 1}}}));
    return factory;
  }
  int luminance() {
    return call("getLightingBase", json::array({{{"area", "Keyboard"}, {"config", "Base"}}}))["luminance"];
  }
  void dimLights() {
    const json base = {{"area", "Keyboard"}, {"config", "Base"}, {"lamp", "SingleLighting"},
                       {"data", {{"open", "Open"}, {"mode", 1}, {"luminance", 10}, {"speed", 50},
                                 {"direction", "Forward"}, {"selectStaticColor", 0}}}};
    call("setLightingBase", json::array({base}));
  }
  int keycode() { return call("getKeyCode", json::array({{{"layer", 0}, {"row", 2}, {"col", 3}}}))["keycode"]; }
  int macroActions() { return call("getMacroMode", json::array({0}))["actNum"]; }
};

TEST_F(FactoryReset, AllRestoresEveryGroup) {
  // Has to be read before dimLights overwrites it with 10.
  const int factoryLuminance = luminance();
  const int factory = changeBoth();
  dimLights();
  call("GFSRestore", json::array({"All"}));
  EXPECT_EQ(keycode(), factory);
  EXPECT_EQ(macroActions(), 0);
  EXPECT_EQ(luminance(), factoryLuminance);
}

TEST_F(FactoryReset, ScopedResetLeavesOtherGroupsAlone) {
  changeBoth();
  dimLights();
  call("GFSRestore", json::array({"Macro"}));
  // Only the macro's action count falls, from 2 to 0; the written keycode and luminance 10
  // survive.
  EXPECT_EQ(keycode(), 0x1152);
  EXPECT_EQ(macroActions(), 0);
  EXPECT_EQ(luminance(), 10);
}

}  // namespace
}  // namespace quorvex::testing
