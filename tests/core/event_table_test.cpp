// Input reports named by their leading bytes, and the publish/subscribe hub that delivers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/protocol/lighting_protocol.h"
#include "device/protocol/lighting_protocol.h"
#include "device/sdk/event_table.h"
#include "device/transport/event_hub.h"
#include "util/errors.h"
#include "util/log.h"
#include "byte_dump.h"

namespace quorvex::sdk {
namespace {

using proto::ByteView;
using proto::Bytes;

using quorvex::testing::hexDump;

// A 64-byte input report starting with `prefix`.
Bytes inputReport(const Bytes& prefix) {
  // Bytes past the prefix stay zero, so a case lists only the bytes it needs. std::copy does no
  // bounds check, so a prefix must not be longer than kReportSize.
  Bytes r(proto::kReportSize, 0);
  std::copy(prefix.begin(), prefix.end(), r.begin());
  return r;
}

TEST(EventTable, RoutesReportsByTheirLeadingBytes) {
  struct Case {
    Bytes prefix;
    const char* key;
    const char* event;  // nullptr: the report raises nothing
  };
  // The bytes that make up a key depend on the report. {2, 3, 1, 2} gives 2-3-1, leaving out the
  // fourth byte, while reports starting with 5 use four bytes, so {5, 1, 2, 1} gives 5-1-2-1 and
  // its last part picks the palette over the base. {6, 1, 0, 0, 9} skips two bytes and ends in the
  // fifth, giving 6-1-9.
  const Case cases[] = {
      {{2, 3, 1, 2}, "2-3-1", "switchConfig"},
      {{10, 1, 1, 3}, "10-1-1", "customCommand"},
      {{5, 1, 3, 0}, "5-1-3-0", "lightingBase"},
      {{5, 1, 255, 0}, "5-1-255-0", "lightingBase"},
      {{5, 1, 2, 1}, "5-1-2-1", "lightingPalette"},
      {{5, 1, 3, 2}, "5-1-3-2", nullptr},
      {{5, 2, 0, 0}, "5-2-0-0", nullptr},
      {{5, 4, 0, 7}, "5-4-0-7", "lightingCustom"},
      {{14, 10, 4}, "14-10-4", "voiceFlow"},
      {{15, 6, 4}, "15-6-4", "touchFlow"},
      {{6, 1, 0, 0, 9}, "6-1-9", nullptr},
      {{2, 3, 2, 1}, "2-3-2", nullptr},
      {{1, 1, 1, 1}, "1-1-1", nullptr},
  };
  for (const auto& c : cases) {
    const Bytes r = inputReport(c.prefix);
    const std::string key = reportKey(r);
    EXPECT_EQ(key, c.key) << hexDump(r);
    const EventRow* row = findEventRow(key);
    if (c.event == nullptr) {
      EXPECT_EQ(row, nullptr) << "key " << key << " raised " << (row ? row->name : "");
    } else if (row == nullptr) {
      // ADD_FAILURE does not leave the loop, so the remaining cases still run; this branch also
      // keeps the null row from being dereferenced below.
      ADD_FAILURE() << "key " << key << " raised nothing, expected " << c.event;
    } else {
      EXPECT_EQ(row->name, c.event) << "key " << key;
    }
  }
}

TEST(EventTable, DecodesThePayloadOfEachEvent) {
  struct Case {
    Bytes prefix;
    nlohmann::json payload;
  };
  // The payload comes from the fourth byte, which is not part of the key. In {2, 3, 1, 2} it is 2,
  // and since the names count from one it reads Config3. A number without a name, such as 9, gives
  // a null key but keeps its value.
  const Case cases[] = {
      {{2, 3, 1, 2}, {{"key", "Config3"}, {"value", 2}}},
      {{2, 3, 1, 0}, {{"key", "Config1"}, {"value", 0}}},
      {{2, 3, 1, 9}, {{"key", nullptr}, {"value", 9}}},
      {{10, 1, 1, 3}, {{"mode", 3}}},
  };
  for (const auto& c : cases) {
    const Bytes r = inputReport(c.prefix);
    const EventRow* row = findEventRow(reportKey(r));
    // This has to be an ASSERT, because the next line dereferences the row.
    ASSERT_NE(row, nullptr) << hexDump(r);
    EXPECT_EQ(row->decode(r, proto::kSingleLighting), c.payload) << hexDump(r);
  }
}

TEST(EventTable, LightingBaseIsDecodedWithTheLampKindGiven) {
  // The third and fourth bytes are 0, so the key 5-1-0-0 matches the lightingBase row. The fifth
  // byte, 2, is what the two lamp kinds read differently: OpenUp for double lighting, Open for
  // single.
  const Bytes r = inputReport({5, 1, 0, 0, 2});
  const EventRow* row = findEventRow(reportKey(r));
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->name, "lightingBase");
  EXPECT_EQ(row->decode(r, proto::kDoubleLighting).at("open"), "OpenUp") << hexDump(r);
  EXPECT_EQ(row->decode(r, proto::kSingleLighting).at("open"), "Open") << hexDump(r);
}

TEST(EventTable, StarMatchesOneNonEmptyDecimalPartOnly) {
  struct Case {
    const char* key;
    const char* event;
  };
  // A key must have as many parts as the pattern: 5-1-3 is too short and 5-1-3-0-0 too long.
  // Digits followed by a letter, as in 3a, do not count as a number, and a trailing dash leaves an
  // empty last part.
  const Case cases[] = {
      {"5-1-3-0", "lightingBase"},
      {"5-1-123-0", "lightingBase"},
      {"5-1--0", nullptr},
      {"5-1-x-0", nullptr},
      {"5-1-3a-0", nullptr},
      {"5-1-3", nullptr},
      {"5-1-3-0-0", nullptr},
      {"5-4-1-", nullptr},
      {"5-4--2", nullptr},
      {"5-4-1-2", "lightingCustom"},
  };
  for (const auto& c : cases) {
    const EventRow* row = findEventRow(c.key);
    if (c.event == nullptr) {
      EXPECT_EQ(row, nullptr) << c.key << " matched " << (row ? row->key : "");
    } else {
      ASSERT_NE(row, nullptr) << c.key;
      EXPECT_EQ(row->name, c.event) << c.key;
    }
  }
}

TEST(EventTable, TableEventsAreStoredUnderTheirKeyOthersUnderTheirName) {
  // A pattern row is stored under the pattern itself, stars included, so 5-1-3-0 and 5-1-255-0
  // both lead to the one key 5-1-*-0.
  const std::pair<const char*, const char*> cases[] = {
      {"switchConfig", "2-3-1"},   {"customCommand", "10-1-1"}, {"lightingBase", "5-1-*-0"},
      {"lightingPalette", "5-1-*-1"}, {"lightingCustom", "5-4-*-*"}, {"voiceFlow", "14-10-4"},
      {"touchFlow", "15-6-4"},     {"deviceStatus", "deviceStatus"}, {"usbChange", "usbChange"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(eventKeyForName(name), key) << name;
}

// Collects log lines for the life of the guard.
class LogCapture {
 public:
  // setLogSink installs the new sink and returns the one it replaced, which is kept for the
  // destructor. The sink holds this, so the guard must not be copied or moved. Each line is copied
  // into a string because a string_view does not own its text.
  LogCapture()
      : previous_(setLogSink([this](std::string_view line) { lines_.emplace_back(line); })) {}
  ~LogCapture() { setLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Must stay declared before previous_: members are initialized in declaration order, and the
  // initializer of previous_ installs a sink that writes to this vector.
  std::vector<std::string> lines_;
  LogSink previous_;
};

using Hub = hid::EventHub<int>;

TEST(EventHub, RefusesAnEmptyHandler) {
  Hub hub;
  try {
    hub.subscribe("lightingBase", Hub::Handler{});
    ADD_FAILURE() << "an empty handler was accepted";
  } catch (const DeviceError& e) {
    EXPECT_STREQ(e.what(), "Handler must be a function");
  }
  // The refusal must also leave no entry behind.
  EXPECT_EQ(hub.handlerCount("lightingBase"), 0u);
}

TEST(EventHub, ThrowingHandlerIsLoggedAndTheNextStillRuns) {
  LogCapture log;
  Hub hub;
  std::vector<std::string> calls;
  hub.subscribe("switchConfig", [&](const int& v) {
    calls.push_back("first " + std::to_string(v));
    throw std::runtime_error("boom");
  });
  hub.subscribe("switchConfig", [&](const int&) {
    calls.push_back("second");
    // An int is not a std::exception and has no what(), so the hub has to catch it separately and
    // log it as unknown error.
    throw 42;
  });
  hub.subscribe("switchConfig", [&](const int& v) { calls.push_back("third " + std::to_string(v)); });
  hub.publish("switchConfig", 7);
  // Each handler records its call before it throws, so this list shows both that all three ran and
  // that they ran in subscription order.
  EXPECT_EQ(calls, (std::vector<std::string>{"first 7", "second", "third 7"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Error in event handler for switchConfig:boom",
                                                   "Error in event handler for switchConfig:unknown error"}));
}

TEST(EventHub, UnsubscribeRemovesOnlyThatHandler) {
  Hub hub;
  std::vector<std::string> calls;
  const auto a = hub.subscribe("e", [&](const int&) { calls.push_back("a"); });
  const auto b = hub.subscribe("e", [&](const int&) { calls.push_back("b"); });
  hub.subscribe("e", [&](const int&) { calls.push_back("c"); });
  // Removing the middle handler shows that its neighbours on both sides keep their place and
  // order.
  hub.unsubscribe("e", b);
  hub.unsubscribe("other", a);  // a handler id under another event removes nothing
  hub.publish("e", 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(hub.handlerCount("e"), 2u);
}

TEST(EventHub, UnsubscribeAllRemovesEveryHandlerOfTheEventOnly) {
  Hub hub;
  std::vector<std::string> calls;
  hub.subscribe("e", [&](const int&) { calls.push_back("a"); });
  hub.subscribe("e", [&](const int&) { calls.push_back("b"); });
  hub.subscribe("f", [&](const int&) { calls.push_back("f"); });
  hub.unsubscribeAll("e");
  hub.publish("e", 0);
  // Publishing f as well shows that clearing e left the other event's handler working.
  hub.publish("f", 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"f"}));
  EXPECT_EQ(hub.handlerCount("e"), 0u);
  EXPECT_EQ(hub.handlerCount("f"), 1u);
}

}  // namespace
}  // namespace quorvex::sdk
