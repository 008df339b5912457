// Enumeration, opening and hot-plug of the virtual backend.
#include "sim/virtual_backend.h"

#include <gtest/gtest.h>

#include "device/protocol/codecs.h"
#include "util/errors.h"

namespace quorvex::sim {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> pathsOf(const std::vector<hid::HidDeviceInfo>& infos) {
  std::vector<std::string> paths;
  for (const auto& i : infos) paths.push_back(i.path);
  return paths;
}

// What one open connection has heard.
struct Probe {
  std::unique_ptr<hid::HidConnection> connection;
  std::vector<proto::Bytes> inputs;
  std::vector<std::string> lost;
};

class VirtualBackendTest : public ::testing::Test {
 protected:
  VirtualBackendTest() {
    // Watching starts before any keyboard is plugged, so the first arrival is recorded too, as
    // "+virtual:1/0".
    backend.watchHotplug([this](const hid::HotplugEvent& e) {
      events.push_back((e.kind == hid::HotplugKind::Arrived ? "+" : "-") + e.info.path);
    });
  }

  std::unique_ptr<Probe> open(const hid::HidDeviceInfo& info) {
    auto probe = std::make_unique<Probe>();
    // The callbacks hold this raw pointer. The Probe is on the heap, so its address stays the same
    // when the unique_ptr is handed to the test.
    Probe* p = probe.get();
    probe->connection = backend.open(
        info, [p](std::span<const std::uint8_t> r) { p->inputs.emplace_back(r.begin(), r.end()); },
        [p](const std::string& reason) { p->lost.push_back(reason); });
    return probe;
  }

  // Runs the executor until `done` holds or five seconds pass.
  template <class Pred>
  bool runUntil(Pred done) {
    // The deadline turns a missing event into a failed check instead of a hang; the 10 ms slices
    // let it be looked at while nothing is ready.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // A context that ran out of work stays stopped, and run_one_for would return at once without
    // this.
    io.restart();
    while (!done() && std::chrono::steady_clock::now() < deadline) io.run_one_for(10ms);
    return done();
  }
  // Gives pending timers `d` to fire, then runs whatever is ready (run_for alone may stop
  // with handlers ready when the machine is slow).
  void runFor(std::chrono::milliseconds d) {
    io.restart();
    io.run_for(d);
    drain();
  }
  // Runs every handler that is ready, however long that takes.
  void drain() {
    io.restart();
    io.poll();
  }

  // Declared before backend, which uses its executor, and so destroyed after it.
  asio::io_context io;
  VirtualBackend backend{io.get_executor()};
  std::vector<std::string> events;
};

// The replies in these tests repeat byte 1 of the request, which is how they are told apart.
const proto::Report kProtocolRequest = proto::buildReport({1, 1});

TEST_F(VirtualBackendTest, PluggedKeyboardIsEnumeratedWithModelIdentity) {
  VirtualKeyboard& kb = backend.plug({"magnetic-wired", {}});
  // No handler has run yet: plugging is visible to enumerate() at once, only the event waits for
  // the executor.
  const auto infos = backend.enumerate();
  ASSERT_EQ(infos.size(), 1u);
  // The first number changes with each arrival, the second is the interface within the keyboard.
  EXPECT_EQ(infos[0].path, "virtual:1/0");
  EXPECT_EQ(infos[0].vendorId, 0x1CA6);
  EXPECT_EQ(infos[0].productId, 0x1C18);
  EXPECT_EQ(infos[0].productName, kb.model().productName);
  EXPECT_EQ(infos[0].serialNumber, kb.serialNumber());
  EXPECT_EQ(infos[0].collections, (std::vector<hid::HidCollection>{{0xFFB0, 1}}));
  EXPECT_EQ(backend.keyboards(), std::vector<VirtualKeyboard*>{&kb});
}

TEST_F(VirtualBackendTest, TwoKeyboardsGetDistinctPathsAndSerials) {
  VirtualKeyboard& a = backend.plug({"magnetic-wired", {}});
  VirtualKeyboard& b = backend.plug({"magnetic-wired", {}});
  EXPECT_NE(a.serialNumber(), b.serialNumber());
  EXPECT_EQ(pathsOf(backend.enumerate()), (std::vector<std::string>{"virtual:1/0", "virtual:2/0"}));
}

TEST_F(VirtualBackendTest, TriModeShowsCableAndReceiverOnOneVendorAndProduct) {
  backend.plug({"tri-mode", {}});
  const auto infos = backend.enumerate();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_NE(infos[0].path, infos[1].path);
  EXPECT_EQ(infos[0].vendorId, infos[1].vendorId);
  EXPECT_EQ(infos[0].productId, 0x1C19);
  EXPECT_EQ(infos[1].productId, 0x1C19);
  EXPECT_EQ(infos[0].serialNumber, infos[1].serialNumber);
  // Vendor, product and serial number are the same for both, so the usage page is what tells cable
  // from receiver.
  EXPECT_EQ(infos[0].collections.at(0).usagePage, 0xFFB0);
  EXPECT_EQ(infos[1].collections.at(0).usagePage, 0xFF80);
}

TEST_F(VirtualBackendTest, TriModeInterfacesShareOneFirmwareButRepliesGoToTheWriter) {
  VirtualKeyboard& kb = backend.plug({"tri-mode", {}});
  const auto infos = backend.enumerate();
  auto cable = open(infos[0]);
  auto receiver = open(infos[1]);
  // The receiver writes first and with another sub-command, so a reply sent to the wrong interface
  // or a log in the wrong order would show.
  receiver->connection->write(proto::buildReport({1, 2}));
  cable->connection->write(kProtocolRequest);
  ASSERT_TRUE(runUntil([&] { return cable->inputs.size() == 1 && receiver->inputs.size() == 1; }));
  EXPECT_EQ(receiver->inputs[0][1], 2);
  EXPECT_EQ(cable->inputs[0][1], 1);
  ASSERT_EQ(kb.received().size(), 2u);
  EXPECT_EQ(kb.received()[0][1], 2);
  EXPECT_EQ(kb.received()[1][1], 1);
}

TEST_F(VirtualBackendTest, HotplugEventsArePostedNotInline) {
  backend.plug({"tri-mode", {}});
  EXPECT_TRUE(events.empty());
  drain();
  EXPECT_EQ(events, (std::vector<std::string>{"+virtual:1/0", "+virtual:1/1"}));
}

TEST_F(VirtualBackendTest, UnplugLosesConnectionsOnceAndWritesThrow) {
  VirtualKeyboard& kb = backend.plug({"magnetic-wired", {}});
  auto probe = open(backend.enumerate().at(0));
  // Keeps the reply pending across the unplug; the 80 ms run below outlasts it.
  kb.setLatencyMs(30);
  probe->connection->write(kProtocolRequest);  // its reply must not arrive after the unplug
  backend.unplug(kb);
  backend.unplug(kb);  // already gone: nothing more
  EXPECT_FALSE(kb.plugged());
  EXPECT_TRUE(backend.enumerate().empty());
  EXPECT_TRUE(probe->lost.empty()) << "lost is reported on the executor";
  runFor(80ms);
  EXPECT_EQ(events, (std::vector<std::string>{"+virtual:1/0", "-virtual:1/0"}));
  EXPECT_EQ(probe->lost, std::vector<std::string>{"Device disconnected"});
  EXPECT_TRUE(probe->inputs.empty());
  try {
    probe->connection->write(kProtocolRequest);
    FAIL() << "write after unplug succeeded";
  } catch (const HidIoError& e) {
    EXPECT_STREQ(e.what(), "Device disconnected");
  }
  EXPECT_EQ(kb.received().size(), 1u) << "failed writes are not logged";
}

TEST_F(VirtualBackendTest, ReplugComesBackUnderNewPathsAndAnswers) {
  VirtualKeyboard& kb = backend.plug({"tri-mode", {}});
  const auto before = backend.enumerate();
  backend.unplug(kb);
  backend.replug(kb);
  // Both calls take effect without running the executor. The new arrival gets number 2, and the
  // old paths are not reused.
  const auto after = backend.enumerate();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(pathsOf(after), (std::vector<std::string>{"virtual:2/0", "virtual:2/1"}));
  drain();
  // Events from the three calls come out in call order, interface 0 before interface 1 in each.
  EXPECT_EQ(events, (std::vector<std::string>{"+virtual:1/0", "+virtual:1/1", "-virtual:1/0", "-virtual:1/1",
                                              "+virtual:2/0", "+virtual:2/1"}));
  // A device info from before the replug is stale and cannot open the keyboard again.
  EXPECT_THROW(open(before[0]), HidIoError);
  auto probe = open(after[0]);
  probe->connection->write(kProtocolRequest);
  EXPECT_TRUE(runUntil([&] { return probe->inputs.size() == 1; }));
}

TEST_F(VirtualBackendTest, ReplugOfAPluggedKeyboardReEnumerates) {
  VirtualKeyboard& kb = backend.plug({"magnetic-wired", {}});
  auto probe = open(backend.enumerate().at(0));
  // Works like an unplug followed by a replug: the open connection is lost, and the keyboard
  // returns under a new path.
  backend.replug(kb);
  drain();
  EXPECT_EQ(events, (std::vector<std::string>{"+virtual:1/0", "-virtual:1/0", "+virtual:2/0"}));
  EXPECT_EQ(probe->lost.size(), 1u);
}

TEST_F(VirtualBackendTest, TimedUnplugAndReplugHappenOnceOnSchedule) {
  // Taken before plug() so that the measured time cannot be shorter than the timer's wait.
  const auto start = std::chrono::steady_clock::now();
  VirtualKeyboard& kb = backend.plug(parseVirtualKeyboard("magnetic-wired:unplug=30,replug=30"));
  auto probe = open(backend.enumerate().at(0));
  ASSERT_TRUE(runUntil([&] { return events.size() == 2; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  EXPECT_FALSE(kb.plugged());
  ASSERT_TRUE(runUntil([&] { return events.size() == 3; }));
  EXPECT_TRUE(kb.plugged());
  EXPECT_EQ(events, (std::vector<std::string>{"+virtual:1/0", "-virtual:1/0", "+virtual:2/0"}));
  EXPECT_EQ(probe->lost.size(), 1u);
  // More than three times the unplug delay, so a timer started again by the replug would show up
  // as a fourth event.
  runFor(100ms);
  EXPECT_EQ(events.size(), 3u) << "the timed unplug happens once";
}

TEST_F(VirtualBackendTest, ShutdownStopsTimedFaultsAndHotplugButKeepsConnections) {
  VirtualKeyboard& kb = backend.plug(parseVirtualKeyboard("magnetic-wired:unplug=20"));
  auto probe = open(backend.enumerate().at(0));
  backend.shutdown();
  backend.shutdown();
  // Runs past the 20 ms unplug. Even the arrival event that plug() had queued is not delivered
  // after shutdown.
  runFor(60ms);
  EXPECT_TRUE(kb.plugged());
  EXPECT_TRUE(events.empty());
  probe->connection->write(kProtocolRequest);
  EXPECT_TRUE(runUntil([&] { return probe->inputs.size() == 1; }));
}

TEST_F(VirtualBackendTest, OpeningAnUnknownPathThrows) {
  hid::HidDeviceInfo info;
  info.path = "virtual:9/0";
  EXPECT_THROW(open(info), HidIoError);
}

TEST_F(VirtualBackendTest, UnknownModelIsRejected) {
  EXPECT_THROW(backend.plug({"typewriter", {}}), std::invalid_argument);
  // A rejected plug leaves no entry behind.
  EXPECT_TRUE(backend.keyboards().empty());
}

TEST(VirtualBackendLifetime, ConnectionOutlivingItsBackendFailsWritesAndHearsNothing) {
  // Declared first so that it outlives the connection and the backend, whose timers run on it.
  asio::io_context io;
  std::unique_ptr<hid::HidConnection> connection;
  int inputs = 0;
  int lost = 0;
  {
    VirtualBackend backend(io.get_executor());
    // At the closing brace below both the reply due at 50 ms and the unplug due at 10 ms are still
    // pending, since io has not run.
    backend.plug(parseVirtualKeyboard("magnetic-wired:latency=50,unplug=10"));
    connection = backend.open(
        backend.enumerate().at(0), [&](auto) { ++inputs; }, [&](const std::string&) { ++lost; });
    connection->write(kProtocolRequest);
  }
  EXPECT_THROW(connection->write(kProtocolRequest), HidIoError);
  io.run_for(100ms);  // cancelled timers and the dropped reply must not touch freed memory
  EXPECT_EQ(inputs, 0);
  // Destroying the backend is silent: unlike an unplug it does not report the connection as lost.
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace quorvex::sim
