/*
 * Checks the HID transport at three levels: plain functions and the device tracker on made-up
 * data, a connection over a scripted handle, and the real hidapi backend on the machine running
 * the tests. In the connection tests a reader takes reports from the script and the connection
 * posts them to an io_context, so a test sees nothing until it runs that context. The script is
 * shared between the test and the handle, which lets a test inspect it after the handle is gone.
 * It has to be filled before the connection is made, because reading may start at once.
 */
#include "device/transport/hidapi_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "util/errors.h"

namespace quorvex::hid {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;

// Pairs of usage page and usage. The two vendor pairs are the ones grouping moves to the front of
// a device's list; the other three keep the order in which they were enumerated.
constexpr HidCollection kKeyboard{0x01, 0x06};
constexpr HidCollection kConsumer{0x0C, 0x01};
constexpr HidCollection kMouse{0x01, 0x02};
constexpr HidCollection kWiredVendor{0xFFB0, 0x01};
constexpr HidCollection kReceiverVendor{0xFF80, 0x01};

RawHidEntry entry(const std::string& path, std::uint16_t pid, const std::wstring& name,
                  HidCollection collection) {
  // The serial is derived from the product id in decimal, so 0x1C18 gives "SN-7192". grouped()
  // builds the same text as a narrow string, which makes the serial comparison cover the
  // wide-to-UTF-8 conversion too.
  return RawHidEntry{path, 0x1CA6, pid, name, L"SN-" + std::to_wstring(pid),
                     collection.usagePage, collection.usage};
}

HidDeviceInfo grouped(const std::string& path, std::uint16_t pid, const std::string& name,
                      std::vector<HidCollection> collections) {
  return HidDeviceInfo{path, 0x1CA6, pid, name, "SN-" + std::to_string(pid), collections};
}

struct GroupingCase {
  std::string name;
  std::vector<RawHidEntry> entries;
  std::vector<HidDeviceInfo> expected;
};

// Devices come out in the order their paths first appear, not sorted: in the two-keyboard case
// hidraw3 stays ahead of hidraw1 although their entries are interleaved. A vendor page is not
// enough to be moved first; 0xFFB0 with usage 2 keeps its place behind the keyboard collection.
TEST(GroupByPath, MergesEntriesOfOnePathAndPutsTheVendorCollectionFirst) {
  const std::wstring wideName = L"Клавиатура 键盘 🎮";
  const HidCollection otherVendorUsage{0xFFB0, 0x02};
  const std::vector<GroupingCase> cases = {
      {"keyboard with three collections, vendor last, non-ASCII name",
       {entry("/dev/hidraw0", 0x1C18, wideName, kKeyboard),
        entry("/dev/hidraw0", 0x1C18, wideName, kConsumer),
        entry("/dev/hidraw0", 0x1C18, wideName, kWiredVendor)},
       {grouped("/dev/hidraw0", 0x1C18, "Клавиатура 键盘 🎮",
                {kWiredVendor, kKeyboard, kConsumer})}},
      {"two keyboards keep their own collections, in enumeration order",
       {entry("/dev/hidraw3", 0x1C19, L"Beta", kKeyboard),
        entry("/dev/hidraw1", 0x1C18, L"Alpha", kWiredVendor),
        entry("/dev/hidraw3", 0x1C19, L"Beta", kWiredVendor),
        entry("/dev/hidraw1", 0x1C18, L"Alpha", kKeyboard)},
       {grouped("/dev/hidraw3", 0x1C19, "Beta", {kWiredVendor, kKeyboard}),
        grouped("/dev/hidraw1", 0x1C18, "Alpha", {kWiredVendor, kKeyboard})}},
      {"receiver's vendor collection on 0xFF80 moves first, the rest keep their order",
       {entry("/dev/hidraw5", 0x1C20, L"Receiver", kMouse),
        entry("/dev/hidraw5", 0x1C20, L"Receiver", kKeyboard),
        entry("/dev/hidraw5", 0x1C20, L"Receiver", kReceiverVendor),
        entry("/dev/hidraw5", 0x1C20, L"Receiver", kConsumer)},
       {grouped("/dev/hidraw5", 0x1C20, "Receiver",
                {kReceiverVendor, kMouse, kKeyboard, kConsumer})}},
      {"usage 2 on a vendor page stays in place; duplicates and pathless entries are dropped",
       {entry("/dev/hidraw2", 0x1C18, L"Other", kKeyboard),
        entry("/dev/hidraw2", 0x1C18, L"Other", otherVendorUsage),
        entry("/dev/hidraw2", 0x1C18, L"Other", kKeyboard),
        entry("", 0x1C18, L"Ghost", kWiredVendor)},
       {grouped("/dev/hidraw2", 0x1C18, "Other", {kKeyboard, otherVendorUsage})}},
      {"no entries, no devices", {}, {}},
  };
  for (const GroupingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<HidDeviceInfo> devices = groupByPath(c.entries);
    // Must stop the test on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(devices.size(), c.expected.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
      EXPECT_EQ(devices[i].path, c.expected[i].path);
      EXPECT_EQ(devices[i].vendorId, c.expected[i].vendorId);
      EXPECT_EQ(devices[i].productId, c.expected[i].productId);
      EXPECT_EQ(devices[i].productName, c.expected[i].productName);
      EXPECT_EQ(devices[i].serialNumber, c.expected[i].serialNumber);
      EXPECT_EQ(devices[i].collections, c.expected[i].collections);
    }
  }
}

TEST(WideToUtf8, EncodesEveryPlaneAndReplacesInvalidCodeUnits) {
  // U+952E becomes the three bytes E9 94 AE, and U+1F3AE needs four. A lone surrogate (0xD800) and
  // 0x110000, one past the last code point, each turn into EF BF BD, the replacement character
  // U+FFFD; the "x" after the surrogate must survive. These values need a 32-bit wchar_t, as on
  // Linux.
  const std::vector<std::pair<std::wstring, std::string>> cases = {
      {L"", ""},
      {L"Key 1", "Key 1"},
      {L"\u00C4\u00DF", "\xC3\x84\xC3\x9F"},
      {L"\u952E", "\xE9\x94\xAE"},
      {L"\U0001F3AE", "\xF0\x9F\x8E\xAE"},
      {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xEF\xBF\xBDx"},
      {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
  };
  for (const auto& [wide, utf8] : cases) EXPECT_EQ(wideToUtf8(wide), utf8);
}

HidDeviceInfo device(const std::string& path, const std::string& name) {
  return HidDeviceInfo{path, 0x1CA6, 0x1C18, name, "", {kWiredVendor}};
}

// The path alone identifies a device. hidraw1 is in both lists under a different name and causes
// no event, while hidraw0 is missing from the second list, so its name "A" can come only from what
// the tracker stored earlier.
TEST(DeviceTracker, RefreshReportsVanishedPathsAsLeftWithLastInfoThenNewPathsAsArrived) {
  DeviceTracker tracker;
  ASSERT_EQ(tracker.refresh({device("/dev/hidraw0", "A"), device("/dev/hidraw1", "B")}).size(), 2u);

  const std::vector<HotplugEvent> events =
      tracker.refresh({device("/dev/hidraw1", "B renamed"), device("/dev/hidraw2", "C")});

  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, HotplugKind::Left);
  EXPECT_EQ(events[0].info.path, "/dev/hidraw0");
  EXPECT_EQ(events[0].info.productName, "A");
  EXPECT_EQ(events[1].kind, HotplugKind::Arrived);
  EXPECT_EQ(events[1].info.path, "/dev/hidraw2");
  // hidraw1 changes its name back here, and still no event may result because the set of paths is
  // the same.
  EXPECT_TRUE(tracker.refresh({device("/dev/hidraw1", "B"), device("/dev/hidraw2", "C")}).empty());
}

TEST(DeviceTracker, RemoveReportsLeftOnceForAKnownPathAndNothingForAnUnknownOne) {
  DeviceTracker tracker;
  tracker.refresh({device("/dev/hidraw0", "A")});
  // Yields no event for the known path but must still replace the stored info: the removal below
  // has to report "A updated", not "A".
  tracker.refresh({device("/dev/hidraw0", "A updated")});

  const std::optional<HotplugEvent> left = tracker.remove("/dev/hidraw0");
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->kind, HotplugKind::Left);
  EXPECT_EQ(left->info.productName, "A updated");
  EXPECT_EQ(left->info.collections, std::vector<HidCollection>{kWiredVendor});
  // The first removal forgot the path, so a repeated one has nothing left to report. A hotplug
  // notice and a later refresh can then not both announce the same departure.
  EXPECT_FALSE(tracker.remove("/dev/hidraw0").has_value());
  EXPECT_FALSE(tracker.remove("/dev/hidraw9").has_value());
}

// A handle that plays back scripted reads and records writes. It notes any two calls that
// overlap, which the connection must never allow.
struct HandleScript {
  // Guards reads, writes, writeResult and error, which the test thread and the connection's reader
  // both touch. The members below it are atomic because they are changed without this lock.
  std::mutex mutex;
  std::deque<std::optional<Bytes>> reads;  // nullopt: that read fails
  std::vector<Bytes> writes;
  std::optional<int> writeResult;  // unset: every byte is taken
  std::string error;
  // Number of handle calls in progress; more than one at a time means an overlap.
  std::atomic<int> callsInside{0};
  std::atomic<bool> overlapped{false};
  // Counts scripted reads, including those that fail, but not reads that time out on an empty
  // queue.
  std::atomic<int> readsServed{0};
  std::atomic<bool> closed{false};
};

class ScriptedHandle : public RawHidHandle {
 public:
  explicit ScriptedHandle(std::shared_ptr<HandleScript> script) : s_(std::move(script)) {}
  ~ScriptedHandle() override { s_->closed = true; }

  // Takes the next scripted result, or waits out the timeout and returns 0 when none is left, the
  // way hidapi signals that no report came. The mutex is released before that wait, otherwise a
  // test that wants the script would be held up for the whole timeout.
  int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
    Call call(*s_);
    std::optional<Bytes> next;
    bool scripted = false;
    {
      std::lock_guard lock(s_->mutex);
      if (!s_->reads.empty()) {
        next = std::move(s_->reads.front());
        s_->reads.pop_front();
        scripted = true;
      }
    }
    if (!scripted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return 0;
    }
    // Counted before the result is returned, so a test that sees the new value cannot assume the
    // reader has already handled that report or failure.
    ++s_->readsServed;
    if (!next) return -1;
    // A scripted report has to fit in the reader's buffer; the longest one used here is 64 bytes.
    std::copy(next->begin(), next->end(), buffer.begin());
    return static_cast<int>(next->size());
  }
  int write(std::span<const std::uint8_t> frame) override {
    // Entered before the mutex is taken. The other way round, the mutex would make a second caller
    // wait outside and the overlap would go unnoticed.
    Call call(*s_);
    std::this_thread::sleep_for(200us);  // widens the window in which an overlapping read shows
    std::lock_guard lock(s_->mutex);
    s_->writes.emplace_back(frame.begin(), frame.end());
    // The frame is recorded even when writeResult forces a failure such as -1.
    return s_->writeResult.value_or(static_cast<int>(frame.size()));
  }
  std::string lastError() override {
    Call call(*s_);
    std::lock_guard lock(s_->mutex);
    return s_->error;
  }

 private:
  // Marks one handle call for as long as it lives. fetch_add returns the previous count, so 0
  // means the handle was idle and anything else means another call was still inside. The
  // destructor lowers the count on each return path, including the early ones in read().
  struct Call {
    explicit Call(HandleScript& s) : s(s) {
      if (s.callsInside.fetch_add(1) != 0) s.overlapped = true;
    }
    ~Call() { s.callsInside.fetch_sub(1); }
    HandleScript& s;
  };
  std::shared_ptr<HandleScript> s_;
};

// Runs handlers on the calling thread until done() holds or three seconds pass. An io_context that
// runs out of work stops and would refuse to run again without restart(). The short sleep keeps
// the loop from spinning when run_for() returns at once for lack of work.
bool runUntil(asio::io_context& ctx, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    ctx.restart();
    if (ctx.run_for(5ms) == 0) std::this_thread::sleep_for(1ms);
  }
  return done();
}

class ConnectionTest : public ::testing::Test {
 protected:
  // The handlers append to plain vectors without a lock, which works because they run on the
  // thread that runs ctx, here the test's own. They capture this, so the connection must not
  // outlive the fixture; tests keep it in a local variable.
  std::unique_ptr<HidConnection> connect() {
    return makeHidConnection(
        "/dev/fake0", std::make_unique<ScriptedHandle>(script), ctx.get_executor(),
        [this](std::span<const std::uint8_t> report) {
          received.emplace_back(report.begin(), report.end());
          callbackThreads.push_back(std::this_thread::get_id());
        },
        [this](const std::string& reason) {
          lostReasons.push_back(reason);
          callbackThreads.push_back(std::this_thread::get_id());
        });
  }
  void scriptReads(std::initializer_list<std::optional<Bytes>> reads) {
    std::lock_guard lock(script->mutex);
    script->reads.assign(reads.begin(), reads.end());
  }

  asio::io_context ctx;
  std::shared_ptr<HandleScript> script = std::make_shared<HandleScript>();
  std::vector<Bytes> received;
  std::vector<std::string> lostReasons;
  std::vector<std::thread::id> callbackThreads;
};

TEST_F(ConnectionTest, InputReportsReachTheHandlerInOrderOnTheExecutorThread) {
  scriptReads({Bytes{0x01, 0x02, 0x03}, Bytes(64, 0xAB)});
  auto connection = connect();

  ASSERT_TRUE(runUntil(ctx, [&] { return received.size() == 2; }));
  EXPECT_EQ(received[0], (Bytes{0x01, 0x02, 0x03}));
  EXPECT_EQ(received[1], Bytes(64, 0xAB));
  // The reader works on another thread, so equal ids show that reports were handed over through
  // the executor and not delivered directly from the reader.
  for (std::thread::id id : callbackThreads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(lostReasons.empty());
}

TEST_F(ConnectionTest, WriteSendsReportIdZeroAndThePayloadPaddedTo64Bytes) {
  auto connection = connect();
  Bytes full(64);
  // Bytes 1 to 64 contain no zero, so a dropped or shifted byte cannot be mistaken for the report
  // id or the padding.
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i + 1);
  for (const Bytes& payload : {full, Bytes{0x55, 0x66, 0x77}, Bytes{}}) {
    connection->write(payload);
    // Held to the end of this loop pass only. The next write() takes the same mutex inside the
    // handle and would deadlock if the lock were declared outside the loop.
    std::lock_guard lock(script->mutex);
    const Bytes& frame = script->writes.back();
    // One report id byte plus 64 payload bytes. The three-byte payload leaves 61 zeros behind it,
    // and the empty one leaves all 64.
    ASSERT_EQ(frame.size(), 65u);
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame.begin() + 1));
    EXPECT_TRUE(std::all_of(frame.begin() + 1 + static_cast<long>(payload.size()), frame.end(),
                            [](std::uint8_t b) { return b == 0; }));
  }
}

TEST_F(ConnectionTest, WriteRefusesReportsLongerThan64BytesAndReportsPlatformFailures) {
  auto connection = connect();
  EXPECT_THROW(connection->write(Bytes(65, 1)), HidIoError);
  // The size check has to come before the handle is used, so the refused report must not show up
  // in the script.
  EXPECT_TRUE(script->writes.empty());

  {
    // The enclosing block frees the mutex before write() is called, which locks it again in the
    // handle.
    std::lock_guard lock(script->mutex);
    script->writeResult = -1;
    script->error = "Broken pipe";
  }
  try {
    connection->write(Bytes{0x01});
    FAIL() << "a failed write must throw";
  } catch (const HidIoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("/dev/fake0"));
    EXPECT_THAT(e.what(), HasSubstr("Broken pipe"));
  }
}

TEST_F(ConnectionTest, ReadFailureReportsLossOnceAndLaterWritesFailWithTheReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "device disconnected"},  // hidapi says nothing when the node hangs up
      {"Input/output error", "Input/output error"},
  };
  for (const auto& [platformText, reason] : cases) {
    SCOPED_TRACE(reason);
    // A fresh script per case, because readsServed and the other counters carry over. It must be
    // in place before scriptReads() and connect(), which both use the current one.
    script = std::make_shared<HandleScript>();
    script->error = platformText;
    lostReasons.clear();
    // The report after the failure is bait: a reader that carried on would take it and raise
    // readsServed from 2 to 3.
    scriptReads({Bytes{0x07}, std::nullopt, Bytes{0x08}});
    auto connection = connect();

    ASSERT_TRUE(runUntil(ctx, [&] { return !lostReasons.empty(); }));
    ctx.restart();
    // Gives a second loss report or a further read time to show up before the counts are checked.
    ctx.run_for(50ms);
    EXPECT_EQ(lostReasons, std::vector<std::string>{reason});
    EXPECT_EQ(script->readsServed.load(), 2) << "the reader must stop after the failure";
    try {
      connection->write(Bytes{0x01});
      FAIL() << "a write after the loss must throw";
    } catch (const HidIoError& e) {
      EXPECT_THAT(e.what(), HasSubstr(reason));
    }
  }
}

TEST_F(ConnectionTest, CloseReleasesTheHandleAndSilencesReportsAlreadyQueued) {
  scriptReads({Bytes{0x09}, std::nullopt});
  auto connection = connect();
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  // Waits without running ctx, so whatever the reader posts stays queued. That sets up the case
  // under test: close() comes after the reads but before their handlers.
  while (script->readsServed < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(script->readsServed.load(), 2);

  connection->close();
  // Checked while the connection object still exists, so the handle must be released by close()
  // itself and not by the destructor.
  EXPECT_TRUE(script->closed);
  connection->close();
  ctx.restart();
  // Drains what was queued before the close. It also returns only if the closed connection leaves
  // no outstanding work on the context.
  ctx.run();
  EXPECT_TRUE(received.empty());
  EXPECT_TRUE(lostReasons.empty());
  EXPECT_THROW(connection->write(Bytes{0x01}), HidIoError);
}

TEST_F(ConnectionTest, DestroyingTheConnectionClosesTheHandle) {
  auto connection = connect();
  connection.reset();
  EXPECT_TRUE(script->closed);
}

// Two threads write 100 reports apiece while the reader keeps polling an empty script. An overlap
// between the two writers counts as well as one with the reader, and the total of 200 shows that
// no write was lost.
TEST_F(ConnectionTest, WritesFromSeveralThreadsNeverOverlapTheReaderOnTheHandle) {
  auto connection = connect();
  auto writeMany = [&connection] {
    for (int i = 0; i < 100; ++i) connection->write(Bytes{static_cast<std::uint8_t>(i)});
  };
  std::thread other(writeMany);
  writeMany();
  other.join();

  EXPECT_FALSE(script->overlapped);
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->writes.size(), 200u);
}

// With a nonzero errno the system's text is used, and EACCES also brings the udev hint. With errno
// 0 there is no system text to give, so the library's own message must appear.
TEST(DescribeOpenFailure, NamesThePathAndPointsToTheUdevRuleOnlyForPermissionProblems) {
  EXPECT_THAT(describeOpenFailure("/dev/hidraw4", EACCES, ""),
              AllOf(HasSubstr("/dev/hidraw4"), HasSubstr("Permission denied"),
                    HasSubstr("udev rule")));
  EXPECT_THAT(describeOpenFailure("/dev/hidraw4", ENOENT, ""),
              AllOf(HasSubstr("No such file or directory"), Not(HasSubstr("udev"))));
  EXPECT_THAT(describeOpenFailure("/dev/hidraw4", 0, "library says no"),
              HasSubstr("library says no"));
}

// These tests create the real backend and never run ctx, so handlers posted to it do not execute.
// The fixture owns ctx, which therefore outlives the backend local to a test.
class LiveBackendTest : public ::testing::Test {
 protected:
  asio::io_context ctx;
};

// Makes no claim about how many devices exist, so it also passes on a machine without any HID
// device. A path listed twice would make insert() report false.
TEST_F(LiveBackendTest, EnumeratesThisMachineWithOneEntryPerPath) {
  HidapiBackend backend(ctx.get_executor());
  std::vector<HidDeviceInfo> devices;
  ASSERT_NO_THROW(devices = backend.enumerate());
  std::set<std::string> paths;
  for (const HidDeviceInfo& d : devices) {
    EXPECT_FALSE(d.path.empty());
    EXPECT_TRUE(paths.insert(d.path).second) << d.path << " listed twice";
  }
}

TEST_F(LiveBackendTest, AfterConstructionHidapiCanDecodeNonAsciiNamesFromSysfs) {
  HidapiBackend backend(ctx.get_executor());
  // hidapi decodes sysfs strings with mbstowcs(); it must not fail on UTF-8.
  const char* utf8Name = "Клавиатура 键盘";
  std::vector<wchar_t> wide(32);
  // mbstowcs() follows the process locale and fails on these bytes in the plain "C" locale, so
  // constructing the backend has to select a UTF-8 one. The count is 10 letters, a space and 2
  // ideographs, 13 without the terminator.
  EXPECT_EQ(std::mbstowcs(wide.data(), utf8Name, wide.size()), 13u);
  EXPECT_EQ(std::wstring(wide.data()), L"Клавиатура 键盘");
}

TEST_F(LiveBackendTest, OpeningAMissingPathThrowsHidIoErrorNamingIt) {
  HidapiBackend backend(ctx.get_executor());
  HidDeviceInfo missing;
  missing.path = "/dev/hidraw-quorvex-missing";
  try {
    // Empty handlers suffice, as the open is expected to fail before there is a connection to call
    // them.
    backend.open(missing, {}, {});
    FAIL() << "opening a missing path must throw";
  } catch (const HidIoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("Cannot open /dev/hidraw-quorvex-missing"));
    EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
  }
}

TEST_F(LiveBackendTest, ShutdownStopsHotplugWatchingPromptlyAndTwice) {
  HidapiBackend backend(ctx.get_executor());
  backend.watchHotplug([](const HotplugEvent&) {});
  backend.watchHotplug([](const HotplugEvent&) {});  // replaces the first handler

  const auto started = std::chrono::steady_clock::now();
  backend.shutdown();
  backend.shutdown();
  // The limit covers both calls: the first has to wake the watcher instead of waiting for it to
  // time out, and the second has to return with nothing left to stop.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  backend.watchHotplug([](const HotplugEvent&) {});  // ignored once shut down
  EXPECT_NO_THROW(backend.enumerate()) << "enumeration stays usable after shutdown";
}

TEST_F(LiveBackendTest, DestroyingAWatchingBackendWithoutShutdownEndsItsThread) {
  const auto started = std::chrono::steady_clock::now();
  {
    // The inner scope puts the destructor inside the measured time.
    HidapiBackend backend(ctx.get_executor());
    backend.watchHotplug([](const HotplugEvent&) {});
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

}  // namespace
}  // namespace quorvex::hid
