// Reply timing and injected faults of a virtual keyboard: latency, silence, lost replies,
// unsolicited reports, the traffic log, and nothing delivered after close.
#include <gtest/gtest.h>

#include <cstdio>

#include "device/protocol/codecs.h"
#include "sim/virtual_backend.h"
#include "util/errors.h"
#include "byte_dump.h"

namespace quorvex::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using quorvex::testing::hexDump;

std::vector<std::string> dumps(const auto& reports) {
  std::vector<std::string> out;
  for (const auto& r : reports) out.push_back(hexDump(r));
  return out;
}

// One keyboard as described by its --virtual text, one interface open; every input is stamped
// on arrival.
class FaultTest : public ::testing::Test {
 protected:
  void plug(const std::string& text, std::size_t interfaceIndex = 0) {
    // kb and connection are null until this runs, so a test calls it before write(). The backend
    // holds one keyboard, so the index into enumerate() is also its interface index.
    kb = &backend.plug(parseVirtualKeyboard(text));
    connection = openInterface(interfaceIndex, inputs);
  }

  // sink is captured by reference, so it has to stay alive as long as inputs can arrive.
  std::unique_ptr<hid::HidConnection> openInterface(std::size_t index, std::vector<proto::Bytes>& sink) {
    return backend.open(
        backend.enumerate().at(index),
        [this, &sink](std::span<const std::uint8_t> r) {
          sink.emplace_back(r.begin(), r.end());
          arrivals.push_back(Clock::now());
        },
        [](const std::string&) {});
  }

  void write(std::initializer_list<int> bytes) { connection->write(proto::buildReport(bytes)); }

  bool runUntil(std::size_t count) {
    const auto deadline = Clock::now() + 5s;
    io.restart();
    while (inputs.size() < count && Clock::now() < deadline) io.run_one_for(10ms);
    return inputs.size() >= count;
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

  asio::io_context io;
  VirtualBackend backend{io.get_executor()};
  VirtualKeyboard* kb = nullptr;
  std::unique_ptr<hid::HidConnection> connection;
  std::vector<proto::Bytes> inputs;
  // Shared by all sinks, so arrivals[i] belongs to inputs[i] only while one interface is open.
  std::vector<Clock::time_point> arrivals;
};

TEST_F(FaultTest, ReplyIsNeverDeliveredInsideWrite) {
  plug("magnetic-wired");
  write({1, 1});
  // The executor has not run since the write, so an entry here would mean an inline call.
  EXPECT_TRUE(inputs.empty());
  ASSERT_TRUE(runUntil(1));
  EXPECT_EQ(hexDump(inputs[0]), hexDump(proto::buildReport({1, 1, 1, 2, 1, 0})));
}

TEST_F(FaultTest, LatencyDelaysEveryReply) {
  plug("magnetic-wired:latency=60");
  EXPECT_EQ(kb->latencyMs(), 60);
  // Read before the writes, so the lower bound below holds however slow the machine is.
  const auto sent = Clock::now();
  write({1, 1});
  write({1, 3});
  EXPECT_TRUE(inputs.empty());
  ASSERT_TRUE(runUntil(2));
  EXPECT_GE(arrivals[0] - sent, 60ms) << "a reply came before the latency";
  EXPECT_LT(arrivals[1] - sent, 5s);
  EXPECT_EQ(inputs[0][1], 1);
  EXPECT_EQ(inputs[1][1], 3);
}

TEST_F(FaultTest, LoweringLatencyKeepsRepliesInOrder) {
  plug("magnetic-wired:latency=80");
  write({1, 1});
  // The first reply is due at 80 ms and the next two at once. They must wait behind it rather than
  // overtake it.
  kb->setLatencyMs(0);
  write({1, 2});
  write({1, 3});
  ASSERT_TRUE(runUntil(3));
  EXPECT_EQ(inputs[0][1], 1);
  EXPECT_EQ(inputs[1][1], 2);
  EXPECT_EQ(inputs[2][1], 3);
}

TEST_F(FaultTest, SilentKeyboardLogsWritesAndAnswersNothing) {
  plug("magnetic-wired:silent=1");
  write({1, 1});
  write({1, 2});
  runFor(50ms);
  EXPECT_TRUE(inputs.empty());
  EXPECT_EQ(kb->received().size(), 2u);
  kb->setSilent(false);
  write({1, 3});
  ASSERT_TRUE(runUntil(1));
  // The first input is the answer to the third write: requests made during silence are discarded,
  // not answered later.
  EXPECT_EQ(inputs[0][1], 3);
}

TEST_F(FaultTest, DropLosesExactlyTheNextReplies) {
  // The replies to the first two writes are lost, then those to 3 and the second 1 arrive. The
  // repeated request shows that dropping stops after two.
  plug("magnetic-wired:drop=2");
  write({1, 1});
  write({1, 2});
  write({1, 3});
  write({1, 1});
  ASSERT_TRUE(runUntil(2));
  runFor(30ms);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0][1], 3);
  EXPECT_EQ(inputs[1][1], 1);
  EXPECT_EQ(kb->repliesToDrop(), 0);
  kb->dropNextReplies(1);
  write({1, 2});
  runFor(30ms);
  EXPECT_EQ(inputs.size(), 2u);
}

TEST_F(FaultTest, ReceivedLogsEveryWriteInOrderWhateverTheReply) {
  plug("tri-mode");
  std::vector<proto::Bytes> receiverInputs;
  auto receiver = openInterface(1, receiverInputs);
  const std::vector<proto::Report> sent = {proto::buildReport({1, 1}), proto::buildReport({3, 5, 0}),
                                           proto::buildReport({1, 2, 9, 9})};
  connection->write(sent[0]);
  receiver->write(sent[1]);
  connection->write(proto::ByteView(sent[2]).first(4));  // a short write is padded to 64 bytes
  // The log belongs to the keyboard, so writes from both interfaces share it in write order. It is
  // filled inside write(), before the executor runs.
  EXPECT_EQ(dumps(kb->received()), dumps(sent));
  kb->clearReceived();
  EXPECT_TRUE(kb->received().empty());
}

TEST_F(FaultTest, TimedUnsolicitedReportReachesTheOpenConnection) {
  // The text gives the 30 ms report first, yet the 10 ms one arrives first: time decides, not text
  // order.
  plug("magnetic-wired:send=020301@30,send=05-01-03-00@10");
  ASSERT_TRUE(runUntil(2));
  EXPECT_EQ(hexDump(inputs[0]), hexDump(proto::buildReport({5, 1, 3, 0})));
  EXPECT_EQ(hexDump(inputs[1]), hexDump(proto::buildReport({2, 3, 1})));
  EXPECT_TRUE(kb->received().empty());
}

TEST_F(FaultTest, UnsolicitedReportGoesToConnectionsOfItsInterfaceOnly) {
  plug("tri-mode");
  std::vector<proto::Bytes> receiverInputs;
  auto receiver = openInterface(1, receiverInputs);
  const proto::Report notice = proto::buildReport({2, 3, 1, 2});
  // The second argument is the interface index, here the receiver; inputs belongs to interface 0
  // and must stay empty.
  kb->sendUnsolicited(notice, 1);
  EXPECT_TRUE(receiverInputs.empty()) << "delivered on the executor, not inline";
  drain();
  EXPECT_TRUE(inputs.empty());
  ASSERT_EQ(receiverInputs.size(), 1u);
  EXPECT_EQ(hexDump(receiverInputs[0]), hexDump(notice));
}

TEST_F(FaultTest, SilenceDoesNotStopUnsolicitedReports) {
  plug("magnetic-wired:silent=1");
  // Silence suppresses answers to requests, while this report has no request.
  kb->sendUnsolicited(proto::buildReport({10, 1}));
  EXPECT_TRUE(runUntil(1));
}

TEST_F(FaultTest, NothingIsDeliveredAfterClose) {
  plug("magnetic-wired:latency=30");
  write({1, 1});
  // Two deliveries are pending at close: a reply with 30 ms to go and a report already queued.
  kb->sendUnsolicited(proto::buildReport({2, 3, 1}));
  connection->close();
  connection->close();
  runFor(80ms);
  EXPECT_TRUE(inputs.empty());
  try {
    write({1, 1});
    FAIL() << "write after close succeeded";
  } catch (const HidIoError& e) {
    // Differs from the "Device disconnected" of an unplug, so a caller can tell the two apart.
    EXPECT_STREQ(e.what(), "Device closed");
  }
  EXPECT_EQ(kb->openConnectionCount(), 0u);
}

TEST_F(FaultTest, ClosingFromTheInputHandlerStopsLaterReplies) {
  kb = &backend.plug(parseVirtualKeyboard("magnetic-wired"));
  int heard = 0;
  // Opened here without plug(), since the handler has to reach the connection it belongs to.
  connection = backend.open(
      backend.enumerate().at(0),
      [&](auto) {
        ++heard;
        // heard is counted first, because the captures may be gone once the connection is
        // destroyed.
        connection.reset();  // destroys the connection from inside its own handler
      },
      [](const std::string&) {});
  connection->write(proto::buildReport({1, 1}));
  connection->write(proto::buildReport({1, 2}));
  drain();
  EXPECT_EQ(heard, 1);
}

TEST_F(FaultTest, HandlerReplacesAGroupsFirmware) {
  plug("magnetic-wired");
  // The handler sees requests whose first byte is 3 and may return several reports, which are
  // delivered in order.
  kb->setGroupHandler(3, [](VirtualKeyboard&, const proto::Report& request) {
    return std::vector<proto::Report>{proto::buildReport({3, request[1], 0xAA}), proto::buildReport({3, 0xBB})};
  });
  write({3, 7});
  ASSERT_TRUE(runUntil(2));
  EXPECT_EQ(hexDump(proto::ByteView(inputs[0]).first(3)), "03 07 aa");
  EXPECT_EQ(hexDump(proto::ByteView(inputs[1]).first(2)), "03 bb");
  // Removes the handler. The same request then gets no reply, so the count stays at 2.
  kb->setGroupHandler(3, nullptr);
  write({3, 7});
  runFor(30ms);
  EXPECT_EQ(inputs.size(), 2u);
}

}  // namespace
}  // namespace quorvex::sim
