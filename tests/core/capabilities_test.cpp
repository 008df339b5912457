// What a keyboard offers: version comparison, version gates, board rules and the product lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "device/protocol/capabilities.h"
#include "device/protocol/device_protocol.h"
#include "device/transport/hid_filters.h"

namespace quorvex::proto {
namespace {

TEST(CompareVersion, ComparesFourNumericPartsFromTheLeft) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.2", "1.1.9.9", 1},             // missing parts are 0, the first difference decides
      {"1.0.0.0", "1", 0},               // missing parts are 0
      {"1.0.a.0", "1.0.0.0", 0},         // a non-numeric part is 0
      {"1.0.1x.0", "1.0.0.0", 0},        // a part with trailing text is not a number
      {"1..2", "1.0.2", 0},              // an empty part is 0
      {"1.0.10.0", "1.0.9.0", 1},        // numbers, not text
      {"1.1.4.0", "1.1.4.0", 0},
      {"1.1.4.0", "1.1.4.1", -1},
      {"2.0.0.0", "1.9.9.9", 1},
      {"1.0.0.0.9", "1.0.0.0.1", 0},     // parts past the fourth are ignored
      {"1.0.0.0.9", "1.0.0.0", 0},
      {"", "0.0.0.0", 0},
      {"", "0.0.0.1", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersion(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    // Swapping the sides must negate the result. Equal pairs are covered too, since -0 is 0.
    EXPECT_EQ(compareVersion(c.b, c.a), -c.expected) << '"' << c.b << "\" vs \"" << c.a << "\" (reversed)";
  }
}

TEST(VersionGates, ProtocolVersion1140OpensEveryGateUpToItsOwnVersion) {
  // The reply ends in 1, 1, 4, 0, which reads as the text 1.1.4.0. The version is decoded from raw
  // bytes so that the gates are tested with what a device reply produces.
  const Bytes reply{1, 1, 1, 1, 4, 0};
  const ProtocolVersion version = deviceProtocol::getDeviceProtocolData(reply);
  ASSERT_EQ(version.text(), "1.1.4.0");

  // These are the minimum versions above 1.1.4.0. A gate with another minimum is expected to be
  // open, so a new gate for a later version has to be entered here as well.
  const std::set<std::string> closed{"1.1.5.0", "1.2.1.0"};
  const auto& gates = versionGates();
  ASSERT_EQ(gates.size(), 10u);
  // Several gates can share one minimum version, so the set keeps the distinct ones. The closing
  // loop uses it to prove that each of the five versions still has a gate, which the open or
  // closed check alone would not notice.
  std::set<std::string> seen;
  for (const auto& g : gates) {
    seen.insert(g.minVersion);
    EXPECT_EQ(isGateOpen(version, g.minVersion), !closed.contains(g.minVersion))
        << "gate " << g.key << " (" << g.minVersion << ")";
  }
  for (const char* v : {"1.0.1.0", "1.0.9.0", "1.1.4.0", "1.1.5.0", "1.2.1.0"}) {
    EXPECT_TRUE(seen.contains(v)) << "no gate for " << v;
  }
}

TEST(VersionGates, BeforeTheFirstReadEveryGateIsClosed) {
  for (const auto& g : versionGates()) {
    EXPECT_FALSE(isGateOpen(ProtocolVersion{}, g.minVersion)) << g.key;
    EXPECT_TRUE(isGateOpen(ProtocolVersion{1, 2, 1, 0}, g.minVersion)) << g.key;
  }
}

TEST(Capabilities, ListsEveryGateInTableOrderWithItsState) {
  const ProtocolVersion version{1, 1, 4, 0};
  const Capabilities c = capabilities(version, DeviceInfo{});
  const auto& gates = versionGates();
  // The sizes must agree before the loop, because it indexes both lists with the same i.
  ASSERT_EQ(c.gates.size(), gates.size());
  for (std::size_t i = 0; i < gates.size(); ++i) {
    EXPECT_EQ(c.gates[i].first, gates[i].key);
    EXPECT_EQ(c.gates[i].second, isGateOpen(version, gates[i].minVersion)) << gates[i].key;
  }
  // The order of the table is part of the result: shakeOptimization is last and still closed at
  // 1.1.4.0. A gate appended after it changes this expectation.
  EXPECT_EQ(c.gates.back(), std::make_pair(std::string("shakeOptimization"), false));
}

TEST(Capabilities, CustomCommandNoticeOnlyForBoard0x380001) {
  // The false rows are near misses: the numbers on either side, the two 16-bit halves swapped
  // (0x010038), and the right number with its top bit set (0x80380001). The whole 32-bit value has
  // to match.
  const std::pair<std::uint32_t, bool> cases[] = {
      {0x380001, true}, {0x380000, false}, {0x380002, false}, {0x010038, false}, {0x80380001, false}, {0, false},
  };
  for (const auto& [boardId, notice] : cases) {
    DeviceInfo info;
    info.boardId = boardId;
    EXPECT_EQ(capabilities(ProtocolVersion{}, info).customCommandNotice, notice) << std::hex << boardId;
  }
  // The board id is joined with the most significant byte first: 56 is 0x38, so 0, 56, 0, 1 gives
  // 0x00380001. Reading it low byte first would give another number and no notice.
  const Bytes reply{1, 2, 1, 0, 0, 56, 0, 1};
  EXPECT_TRUE(capabilities(ProtocolVersion{}, deviceProtocol::getDeviceInfoData(reply)).customCommandNotice)
      << "board id decoded from bytes 4-7 = 0, 56, 0, 1";
}

TEST(Capabilities, CarriesBootLoaderThreeModeAndTouchFromTheDeviceInfo) {
  struct Case {
    int type, subType, runMode;
    bool bootLoader, three, touch;
  };
  // Run mode 255 marks the boot loader for both types listed. With run mode 0, type 1 is a
  // three-mode device with subtype 1 and a touch device with subtype 13.
  const Case cases[] = {
      {1, 1, 0, false, true, false},
      {1, 13, 0, false, false, true},
      {1, 0, 255, true, false, false},
      {2, 15, 255, true, false, false},
  };
  for (const auto& c : cases) {
    DeviceInfo info;
    info.type = c.type;
    info.subType = c.subType;
    info.runModeVersion = c.runMode;
    const Capabilities caps = capabilities(ProtocolVersion{1, 1, 4, 0}, info);
    EXPECT_EQ(caps.bootLoader, c.bootLoader) << c.type << "/" << c.subType << "/" << c.runMode;
    EXPECT_EQ(caps.isthreeDevice, c.three) << c.type << "/" << c.subType << "/" << c.runMode;
    EXPECT_EQ(caps.isTouchDevice, c.touch) << c.type << "/" << c.subType << "/" << c.runMode;
  }
}

}  // namespace
}  // namespace quorvex::proto

namespace quorvex::hid {
namespace {

using FilterKey = std::tuple<int, int, int, int>;  // vendor, product, usage page, usage

// Collecting into a set makes the comparison independent of list order, but it also merges
// duplicates. That is why the tests check the list's own size next to the set.
std::set<FilterKey> keysOf(const std::vector<HidFilter>& filters) {
  std::set<FilterKey> keys;
  for (const auto& f : filters) keys.emplace(f.vendorId, f.productId, f.usagePage, f.usage);
  return keys;
}

TEST(HidFilters, ChooserOffersBothProductsOnTheWiredAndReceiverPages) {
  const std::set<FilterKey> expected{
      {0x1CA6, 0x1C18, 0xFFB0, 1},
      {0x1CA6, 0x1C19, 0xFFB0, 1},
      {0x1CA6, 0x1C18, 0xFF80, 1},
      {0x1CA6, 0x1C19, 0xFF80, 1},
  };
  EXPECT_EQ(keysOf(permissionFilters()), expected);
  // Four distinct keys and a list of size four together rule out a filter entered twice.
  EXPECT_EQ(permissionFilters().size(), expected.size());
}

TEST(HidFilters, KnownProductsAreTheTwentySevenVendorPairsOnTheWiredPage) {
  std::set<FilterKey> expected;
  // This vendor has 23 products and the one below has 4, which makes the 27 of the test's name.
  for (int product : {0x4523, 0x3703, 0x3007, 0x0838, 0x4405, 0x2C0A, 0x4402, 0x1A08, 0x3C01, 0x0834, 0x0103, 0x3801,
                      0x4401, 0x3001, 0x1504, 0x3003, 0x0532, 0x4304, 0x1508, 0x4303, 0x3702, 0x4509, 0x0A24}) {
    expected.emplace(0x1CA6, product, 0xFFB0, 1);
  }
  for (int product : {0x28D2, 0x28DD, 0x271C, 0x28E1}) expected.emplace(0x38A6, product, 0xFFB0, 1);
  // This checks the test's own table: a product typed twice would collapse in the set and leave
  // fewer than 27.
  ASSERT_EQ(expected.size(), 27u);
  EXPECT_EQ(knownProducts().size(), 27u);
  EXPECT_EQ(keysOf(knownProducts()), expected);
}

// Builds the least a filter needs to look at: the two ids and the collections. The path is a fixed
// text because the cases differ in the other three values.
HidDeviceInfo device(std::uint16_t vendor, std::uint16_t product, std::vector<HidCollection> collections) {
  HidDeviceInfo info;
  info.path = "test";
  info.vendorId = vendor;
  info.productId = product;
  info.collections = std::move(collections);
  return info;
}

TEST(HidFilters, MatchNeedsOneCollectionWithBothUsagePageAndUsage) {
  const HidFilter filter{0x1CA6, 0x1C18, 0xFFB0, 1};
  struct Case {
    const char* behaviour;
    HidDeviceInfo info;
    bool matches;
  };
  // A keyboard can expose several collections, and one of them must carry both numbers. In the
  // split case 0xFFB0 comes with usage 2 and usage 1 comes with 0xFF80, so each half is found but
  // no collection has the pair.
  const Case cases[] = {
      {"vendor collection", device(0x1CA6, 0x1C18, {{0xFFB0, 1}}), true},
      {"vendor collection after a keyboard collection", device(0x1CA6, 0x1C18, {{1, 6}, {0xFFB0, 1}}), true},
      {"usage differs", device(0x1CA6, 0x1C18, {{0xFFB0, 2}}), false},
      {"usage page differs", device(0x1CA6, 0x1C18, {{0xFF80, 1}}), false},
      {"page and usage on different collections", device(0x1CA6, 0x1C18, {{0xFFB0, 2}, {0xFF80, 1}}), false},
      {"no collections", device(0x1CA6, 0x1C18, {}), false},
      {"other product", device(0x1CA6, 0x1C19, {{0xFFB0, 1}}), false},
      {"other vendor", device(0x38A6, 0x1C18, {{0xFFB0, 1}}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(filter.matches(c.info), c.matches) << c.behaviour;
  }
  // A value of -1 for usage page and usage means "do not check". With both unset, even a device
  // that lists no collections matches by its ids.
  EXPECT_TRUE((HidFilter{0x1CA6, 0x1C18, -1, -1}).matches(device(0x1CA6, 0x1C18, {})))
      << "a filter without usage page and usage needs no collection";
}

TEST(HidFilters, ReceiverCollectionPassesTheChooser) {
  EXPECT_TRUE(matchesAny(permissionFilters(), device(0x1CA6, 0x1C19, {{0xFF80, 1}})));
  // Product 0x4523 is in the known list with this same page and usage, so the refusal can only
  // come from its absence in the chooser's list.
  EXPECT_FALSE(matchesAny(permissionFilters(), device(0x1CA6, 0x4523, {{0xFFB0, 1}})))
      << "a known product is not offered by the chooser";
}

}  // namespace
}  // namespace quorvex::hid
