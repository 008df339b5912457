// Listing, permission, plug events and the device base's events, against virtual keyboards.
#include <gtest/gtest.h>

#include "device/protocol/codecs.h"
#include "device/sdk/event_table.h"
#include "link_fixture.h"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;
using proto::Report;


// Drives the SDK against simulated keyboards and checks which ones it lists, when it asks for
// permission and which events it raises. A test typically plugs keyboards into the fixture's
// backend, builds the SDK, then lists or opens them; some replace the chooser, the coroutine that
// picks which offered handles become permitted. Operations are awaited through run, while plug
// events and unsolicited reports are given time with runFor before their results are read. Event
// handlers record payloads into locals of the test, and the expectations look at those afterwards.
class DeviceServiceTest : public LinkFixture {};

TEST_F(DeviceServiceTest, TwoKeyboardsAreListedWithTheirOwnIdsThatListingAgainKeeps) {
  plug("magnetic-wired");
  plug("legacy");
  makeSdk();
  auto first = run(sdk->getDevices());
  // A fatal check, because the lines below index both entries and would read past the end of a
  // shorter list.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0].id, first[1].id);
  auto second = run(sdk->getDevices());
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].id, first[0].id);
  EXPECT_EQ(second[1].id, first[1].id);
  EXPECT_EQ(chooserCalls, 1) << "keyboards permitted once are listed without asking again";
  EXPECT_EQ(first[0].usagePage, hid::kVendorUsagePageWired);
  EXPECT_EQ(first[0].usage, 1);
}

TEST_F(DeviceServiceTest, ChoosingNothingGivesAnEmptyListAndInactiveStatus) {
  plug("magnetic-wired");
  makeSdk();
  std::vector<std::string> statuses;
  sdk->on("deviceStatus", [&](const nlohmann::json& p) { statuses.push_back(p["status"]); });
  int asked = 0;
  // The chooser belongs to the SDK's HID service, so it can be set only after makeSdk, and it must
  // be in place before getDevices asks it.
  sdk->deviceBase().hidService().setChooser([&](std::vector<hid::HidHandlePtr>) -> Awaitable<std::vector<hid::HidHandlePtr>> {
    ++asked;
    co_return std::vector<hid::HidHandlePtr>{};
  });
  EXPECT_TRUE(run(sdk->getDevices()).empty());
  EXPECT_EQ(asked, 1);
  // The order counts: WAITING has to be raised before the empty choice settles the status on
  // INACTIVE.
  EXPECT_EQ(statuses, (std::vector<std::string>{"WAITING", "INACTIVE"}));
  EXPECT_EQ(sdk->deviceBase().hidService().requestDeviceStatus(), "INACTIVE");
}

TEST_F(DeviceServiceTest, ChooserFailureGivesAnEmptyList) {
  plug("magnetic-wired");
  makeSdk();
  sdk->deviceBase().hidService().setChooser([](std::vector<hid::HidHandlePtr>) -> Awaitable<std::vector<hid::HidHandlePtr>> {
    // The unreachable co_return below is what makes this lambda a coroutine. The exception is
    // therefore delivered to whoever awaits the result instead of escaping from the call itself.
    throw DeviceError("chooser broke");
    co_return std::vector<hid::HidHandlePtr>{};
  });
  EXPECT_TRUE(run(sdk->getDevices()).empty());
  EXPECT_EQ(sdk->deviceBase().hidService().requestDeviceStatus(), "INACTIVE");
}

TEST_F(DeviceServiceTest, ChosenKeyboardBecomesCurrentWithActiveStatus) {
  plug("magnetic-wired");
  makeSdk();
  nlohmann::json info;
  // Each event overwrites info, so the checks below see the last payload raised during the
  // listing.
  sdk->on("deviceInfo", [&](const nlohmann::json& p) { info = p; });
  auto devices = run(sdk->getDevices());
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(info["status"], "ACTIVE");
  EXPECT_EQ(info["device"]["id"], devices[0].id);
  EXPECT_EQ(info["deviceList"].size(), 1u);
}

// A backend with one interface whose only collection is a keyboard's standard one.
class ForeignPageBackend : public hid::HidBackend {
 public:
  std::vector<hid::HidDeviceInfo> enumerate() override {
    // Usage page 0x0001 is not one of the vendor pages, so the interface can be enumerated but has
    // to be filtered out before the chooser sees it.
    return {{"fake:0", 0x1CA6, 0x1C18, "Keyboard interface", "s1", {{0x0001, 6}}}};
  }
  std::unique_ptr<hid::HidConnection> open(const hid::HidDeviceInfo&, hid::InputHandler, hid::LostHandler) override {
    throw HidIoError("not expected");
  }
  void watchHotplug(hid::HotplugHandler) override {}
};

TEST_F(DeviceServiceTest, InterfaceOffTheVendorPagesIsNeverListed) {
  ForeignPageBackend foreign;
  makeSdk(100, &foreign);
  // Starting at -1 separates a chooser that was never called from one that was called with nothing
  // to offer, which sets 0.
  int offered = -1;
  sdk->deviceBase().hidService().setChooser([&](std::vector<hid::HidHandlePtr> c) -> Awaitable<std::vector<hid::HidHandlePtr>> {
    offered = static_cast<int>(c.size());
    co_return c;
  });
  EXPECT_TRUE(run(sdk->getDevices()).empty());
  EXPECT_EQ(offered, 0);
  sdk.reset();  // before the backend it uses goes
}

TEST_F(DeviceServiceTest, AddingAKeyboardOffersOnlyTheOnesNotYetPermitted) {
  plug("magnetic-wired");
  makeSdk();
  const auto first = run(sdk->getDevices());
  ASSERT_EQ(first.size(), 1u);
  backend.plug(sim::parseVirtualKeyboard("legacy"));
  // Gives the plug event time to be handled before the chooser is replaced and the next request is
  // made.
  runFor(std::chrono::milliseconds(50));
  std::vector<std::string> offered;
  // Set after the first listing, so it records only what the later requests offer. It accepts all
  // of it by returning the list unchanged.
  sdk->deviceBase().hidService().setChooser([&](std::vector<hid::HidHandlePtr> c) -> Awaitable<std::vector<hid::HidHandlePtr>> {
    for (const auto& h : c) offered.push_back(h->info().productName);
    co_return c;
  });
  const nlohmann::json added = run(sdk->call("requestDevice", nlohmann::json::array()));
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(added["productName"], offered[0]);
  EXPECT_NE(added["id"], first[0].id);
  // The keyboard added by requestDevice joins the one permitted earlier; it does not replace it.
  EXPECT_EQ(run(sdk->getDevices()).size(), 2u);

  // Nothing new left to offer: the chooser sees an empty list and nothing is returned.
  offered.clear();
  EXPECT_TRUE(run(sdk->call("requestDevice", nlohmann::json::array())).is_null());
  EXPECT_TRUE(offered.empty());
  // An empty choice sets INACTIVE even though two keyboards are still permitted.
  EXPECT_EQ(sdk->deviceBase().hidService().requestDeviceStatus(), "INACTIVE");
}

TEST_F(DeviceServiceTest, ReceiverInterfaceIsListedBesideTheCable) {
  plug("tri-mode");
  makeSdk();
  auto devices = run(sdk->getDevices());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].vendorId, devices[1].vendorId);
  EXPECT_EQ(devices[0].productId, devices[1].productId);
  // A set makes the check independent of listing order, and it also fails if both interfaces
  // report the same page, since it would then hold one element.
  std::set<int> pages{devices[0].usagePage, devices[1].usagePage};
  EXPECT_EQ(pages, (std::set<int>{hid::kVendorUsagePageWired, hid::kVendorUsagePageReceiver}));
}

TEST_F(DeviceServiceTest, PluggingAnotherKeyboardReopensTheCurrentOneBeforeReportingConnect) {
  auto& current = plug("magnetic-wired");
  makeSdk(1000);
  openFirst();
  std::vector<nlohmann::json> usb;
  bool reopenedBeforeEvent = false;
  sdk->on("usbChange", [&](const nlohmann::json& p) {
    usb.push_back(p);
    // The log is sampled inside the handler. Looking at it after runFor would show only that the
    // reopening happened, not that it came before the event.
    reopenedBeforeEvent = logged("Reconnection successful");
  });
  backend.plug(sim::parseVirtualKeyboard("legacy"));
  runFor(300ms);
  ASSERT_EQ(usb.size(), 1u);
  EXPECT_EQ(usb[0]["type"], "connect");
  EXPECT_EQ(usb[0]["reconnect"], true);
  EXPECT_TRUE(reopenedBeforeEvent);
  // Reopening must close the old connection; a leaked one would make this 2.
  EXPECT_EQ(current.openConnectionCount(), 1u);
  EXPECT_EQ(run(sdk->getProtocolVersion()).text(), "1.2.1.0") << "the current keyboard still answers";
}

TEST_F(DeviceServiceTest, UpgradeModeMarksPlugEventsAndReportsTheFailureFlagOnce) {
  auto& kb = plug("magnetic-wired");
  makeSdk(1000);
  openFirst();
  std::vector<nlohmann::json> usb;
  sdk->on("usbChange", [&](const nlohmann::json& p) { usb.push_back(p); });
  auto& monitor = sdk->deviceBase().monitor();
  // Both flags are raised before the unplug, so the disconnect and the connect are each reported
  // in upgrade mode.
  monitor.setUpgrading(true);
  monitor.setUpgradingAfterBoot(true);
  backend.unplug(kb);
  runFor(50ms);
  backend.replug(kb);
  runFor(200ms);
  ASSERT_EQ(usb.size(), 2u);
  EXPECT_EQ(usb[0]["type"], "isUpgrading_disconnect");
  EXPECT_EQ(usb[0]["updateFail"], true);
  EXPECT_EQ(usb[1]["type"], "isUpgrading_connect");
  EXPECT_EQ(usb[1]["updateFail"], true);
  EXPECT_EQ(usb[1]["reconnect"], true) << "in upgrade mode the new handle becomes current and is opened";
  // Both events carried updateFail, and once they are delivered the after-boot flag is down again,
  // so a later plug event does not inherit it.
  EXPECT_FALSE(monitor.isUpgradingAfterBoot());
  EXPECT_EQ(run(sdk->getProtocolVersion()).text(), "1.2.1.0");
}

TEST_F(DeviceServiceTest, UnsolicitedReportsRaiseTheirEvents) {
  auto& kb = plug("magnetic-wired");
  makeSdk();
  openFirst();
  std::map<std::string, std::vector<nlohmann::json>> seen;
  for (const char* name : {"switchConfig", "lightingBase", "lightingPalette", "lightingCustom", "customCommand"}) {
    // The name is captured by value because the loop variable changes; the literal it points to
    // lives for the whole program.
    sdk->on(name, [&seen, name](const nlohmann::json& p) { seen[name].push_back(p); });
  }
  // The order of these reports is part of the test. The same 5-1-0-0-2 report is sent before and
  // after 2-10-0-1, which switches the lamp held by the device base to double lighting, so
  // identical bytes decode first to Open and then to OpenUp.
  for (auto r : {proto::buildReport({2, 3, 1, 2}), proto::buildReport({5, 1, 3, 2}), proto::buildReport({6, 1, 0, 0, 9}), proto::buildReport({5, 1, 0, 0, 2}),
                 proto::buildReport({2, 10, 0, 1}), proto::buildReport({5, 1, 0, 0, 2}), proto::buildReport({10, 1, 1, 4})}) {
    kb.sendUnsolicited(r);
  }
  runFor(50ms);
  // Indexing the map creates an empty list for a name that was never raised, so a missing event
  // shows up as a size of 0 and not as an exception.
  ASSERT_EQ(seen["switchConfig"].size(), 1u);
  EXPECT_EQ(seen["switchConfig"][0], (nlohmann::json{{"key", "Config3"}, {"value", 2}}));
  ASSERT_EQ(seen["lightingBase"].size(), 2u) << "5-1-3-2 and 6-1-0-0-9 raise nothing";
  EXPECT_EQ(seen["lightingBase"][0]["open"], "Open") << "single lighting: any non-zero state is on";
  EXPECT_EQ(seen["lightingBase"][1]["open"], "OpenUp") << "the double-lighting answer changed the lamp";
  EXPECT_EQ(sdk->deviceBase().lamp(), "DoubleLighting");
  ASSERT_EQ(seen["customCommand"].size(), 1u);
  EXPECT_EQ(seen["customCommand"][0]["mode"], 4);
  EXPECT_TRUE(seen["lightingPalette"].empty());
  EXPECT_TRUE(seen["lightingCustom"].empty());
}

TEST_F(DeviceServiceTest, OffByNameRemovesEveryHandlerAndOffByIdOnlyOne) {
  auto& kb = plug("magnetic-wired");
  makeSdk();
  openFirst();
  int a = 0, b = 0;
  auto& base = sdk->deviceBase();
  const auto idA = base.on("switchConfig", [&](const nlohmann::json&) { ++a; });
  base.on("switchConfig", [&](const nlohmann::json&) { ++b; });
  // Removes only the first handler: the report below leaves a at 0 and raises b to 1.
  base.off("switchConfig", idA);
  kb.sendUnsolicited(proto::buildReport({2, 3, 1, 0}));
  runFor(20ms);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // This handler is added through the SDK while b's was added through the device base. Removing by
  // name through the SDK must silence both, so the second report changes neither count.
  sdk->on("switchConfig", [&](const nlohmann::json&) { ++a; });
  sdk->off("switchConfig");
  kb.sendUnsolicited(proto::buildReport({2, 3, 1, 0}));
  runFor(20ms);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST_F(DeviceServiceTest, EmptyHandlerIsRefused) {
  plug("magnetic-wired");
  makeSdk();
  // A try block is used so that the message can be compared too. FAIL returns from the test, so
  // the catch is reached only by the real exception.
  try {
    sdk->on("switchConfig", {});
    FAIL() << "accepted an empty handler";
  } catch (const DeviceError& e) {
    EXPECT_STREQ(e.what(), "Handler must be a function");
  }
}

TEST_F(DeviceServiceTest, OpenWithoutACurrentDeviceFails) {
  // No keyboard is plugged in, so there is no current device for open to work on.
  makeSdk();
  try {
    sdk->deviceBase().hidService().open();
    FAIL() << "opened nothing";
  } catch (const DeviceError& e) {
    EXPECT_STREQ(e.what(), "当前没有设备");
  }
  // An unknown id gives an empty optional, whereas open above reports its failure by throwing.
  EXPECT_FALSE(sdk->init("no-such-id").has_value());
}

TEST_F(DeviceServiceTest, OperationsAreCallableByName) {
  plug("bootloader");
  makeSdk();
  openFirst();
  auto info = run(sdk->call("getDevicesInfo", nlohmann::json::array()));
  EXPECT_EQ(info["runModeVersion"], 255);
  EXPECT_EQ(failureOf(sdk->call("noSuchOperation", nlohmann::json::array())), "Unknown operation: noSuchOperation");
  // Only the start of the message is fixed here; init is given the number 42 where the call above
  // passes a string id.
  EXPECT_NE(failureOf(sdk->call("init", nlohmann::json::array({42}))).find("Invalid arguments for init"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvex::testing
