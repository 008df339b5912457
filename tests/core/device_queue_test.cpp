// The command queue and the transport under it, against virtual keyboards.
#include <gtest/gtest.h>

#include "device/protocol/codecs.h"
#include "device/protocol/device_protocol.h"
#include "link_fixture.h"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;
using proto::Report;
using Clock = std::chrono::steady_clock;

// The list holds ints, so literals and bytes taken from a received report, such as r[2], can be
// mixed without casts.
Report report(std::initializer_list<int> bytes) { return proto::buildReport(bytes); }

// A group-1 handler that echoes byte 2 of each command, so every reply names its request.
sim::VirtualKeyboard::GroupHandler echoHandler(std::vector<Report>* writes = nullptr) {
  // The pointer is captured by value, so a vector passed in must outlive the keyboard's use of the
  // handler. Null means that the writes are not recorded.
  return [writes](sim::VirtualKeyboard&, const Report& r) {
    if (writes) writes->push_back(r);
    return std::vector<Report>{report({r[0], r[1], r[2]})};
  };
}

// Adds nothing to LinkFixture; it gives these tests a suite name of their own.
class DeviceQueueTest : public LinkFixture {};

TEST_F(DeviceQueueTest, ReplyWithinTheWaitIsTheResult) {
  plug("magnetic-wired:latency=20");
  makeSdk(1000);
  openFirst();
  const auto version = run(sdk->getProtocolVersion());
  EXPECT_EQ(version.text(), "1.2.1.0");
  // The reply comes after 20 ms, far inside the 1000 ms wait, so a second write would mean a
  // needless retry.
  EXPECT_EQ(backend.keyboards().front()->received().size(), 1u);
}

TEST_F(DeviceQueueTest, SilentKeyboardGetsThreeIdenticalWritesOneWaitApartThenTimeout) {
  auto& kb = plug("magnetic-wired:silent=1");
  makeSdk(150);
  openFirst();
  const auto start = Clock::now();
  // Both start with values that the checks below reject, so the test also fails if the request
  // returns without throwing.
  bool plain = false;
  std::string text;
  try {
    run(sdk->getProtocolVersion());
  } catch (const DeviceError& e) {
    plain = e.plain();
    text = e.what();
  }
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(text, "timeout");
  EXPECT_TRUE(plain) << "a time-out is a plain value, not an error object";
  // Asserted, because the next lines index three entries.
  ASSERT_EQ(kb.received().size(), 3u);
  EXPECT_EQ(kb.received()[0], kb.received()[1]);
  EXPECT_EQ(kb.received()[1], kb.received()[2]);
  // Three attempts of 150 ms each add up to 450 ms, so a shorter time means that an attempt was
  // cut off. The upper bound leaves room for slow machines but still catches a much longer wait.
  EXPECT_GE(elapsed, 450ms);
  EXPECT_LT(elapsed, 1500ms);
  EXPECT_TRUE(logged("waitForResponse-timeout"));
}

TEST_F(DeviceQueueTest, TenRequestsMadeAtOnceAreWrittenOneAfterAnotherInOrder) {
  auto& kb = plug("magnetic-wired:latency=5");
  int resolved = 0;
  int repliesReceived = 0;
  std::vector<int> repliesBeforeWrite;
  kb.setGroupHandler(1, [&](sim::VirtualKeyboard&, const Report& r) {
    // Notes how many replies had arrived when this write came in. If the queue sent a request
    // early, the same number would appear twice, for example 0, 0, 1 instead of 0, 1, 2.
    repliesBeforeWrite.push_back(repliesReceived);
    return std::vector<Report>{report({r[0], r[1], r[2]})};
  });
  makeSdk(1000);
  openFirst();
  sdk->deviceBase().hidService().inputReports().subscribe("inputReport", [&](const auto&) { ++repliesReceived; });
  std::vector<int> replyTags;
  auto one = [&](int i) -> Awaitable<void> {
    // Byte 2 carries the request's index and the handler echoes it, so replyTags shows both the
    // order and that each caller got its own reply.
    sdk::Request request{hid::OutReport(report({1, 1, i}))};
    auto reply = co_await sdk->deviceBase().sendData(std::move(request));
    replyTags.push_back(reply[2]);
    ++resolved;
  };
  auto all = [&]() -> Awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    // All ten are spawned detached before any can finish. They use the test's locals by reference,
    // so the loop after this line must hold the test back until the last one has resolved.
    for (int i = 0; i < 10; ++i) asio::co_spawn(ex, one(i), asio::detached);
    while (resolved < 10) co_await sleepMs(5);
  };
  run(all());
  EXPECT_EQ(repliesBeforeWrite, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}))
      << "each write waits for the previous reply";
  EXPECT_EQ(replyTags, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(DeviceQueueTest, RequestWaitsWhileTheMultiReplyQueueFlushes) {
  auto& kb = plug("magnetic-wired:latency=30");
  std::vector<std::string> order;
  kb.setGroupHandler(1, [&](sim::VirtualKeyboard&, const Report& r) {
    order.push_back("write " + std::to_string(r[2]));
    // Tag 7 is the multi-reply request and gets two reports; other tags get one. Both requests
    // share the same group and sub-command, so replies could be mixed up if they overlapped.
    if (r[2] == 7) return std::vector<Report>{report({1, 1, 7}), report({1, 1, 7})};
    return std::vector<Report>{report({1, 1, r[2]})};
  });
  makeSdk(1000);
  openFirst();
  auto& base = sdk->deviceBase();
  auto multi = [&]() -> Awaitable<void> {
    sdk::Request request{hid::OutReport(report({1, 1, 7}))};
    auto replies = co_await base.sendDataAndWaitMultiple(std::move(request), 2);
    order.push_back("multi done with " + std::to_string(replies.size()));
  };
  auto single = [&]() -> Awaitable<void> {
    sdk::Request request{hid::OutReport(report({1, 1, 8}))};
    co_await base.sendData(std::move(request));
    order.push_back("single done");
  };
  auto both = [&]() -> Awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    asio::co_spawn(ex, multi(), asio::detached);
    co_await asio::post(ex, asio::use_awaitable);  // let the multi-reply request be queued first
    co_await single();
    while (order.size() < 4) co_await sleepMs(5);
  };
  run(both());
  // With a latency of 30 ms, a single request that did not wait would put "write 8" right after
  // "write 7", ahead of the multi-reply result.
  EXPECT_EQ(order, (std::vector<std::string>{"write 7", "multi done with 2", "write 8", "single done"}));
}

TEST_F(DeviceQueueTest, TwoOfThreeExpectedRepliesReturnWithoutRetry) {
  auto& kb = plug("magnetic-wired");
  kb.setGroupHandler(1, [](sim::VirtualKeyboard&, const Report&) {
    return std::vector<Report>{report({1, 1, 1}), report({1, 1, 2})};
  });
  makeSdk(100);
  openFirst();
  // Three replies are asked for but the keyboard sends two. The call hands those two back in
  // arrival order and does not throw.
  auto replies = run(sdk->deviceBase().sendDataAndWaitMultiple(hid::OutReport(report({1, 1})), 3));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0][2], 1);
  EXPECT_EQ(replies[1][2], 2);
  EXPECT_EQ(kb.received().size(), 1u) << "an attempt with some replies is not repeated";
}

TEST_F(DeviceQueueTest, MultiReplyRequestWithNoReplyIsRetriedAndGivesNothing) {
  auto& kb = plug("magnetic-wired:silent=1");
  makeSdk(50);
  openFirst();
  // Unlike sendData, which throws "timeout" when the keyboard stays silent, this call ends its
  // three attempts with an empty vector, so callers have to check the size.
  auto replies = run(sdk->deviceBase().sendDataAndWaitMultiple(hid::OutReport(report({1, 1})), 3));
  EXPECT_TRUE(replies.empty());
  EXPECT_EQ(kb.received().size(), 3u);
}

TEST_F(DeviceQueueTest, ReportThatIsNotTheEchoIsNotTakenAsTheReply) {
  auto& kb = plug("magnetic-wired:latency=5");
  // Before its reply the keyboard sends a profile notice and a reply of another command.
  kb.setGroupHandler(1, [](sim::VirtualKeyboard&, const Report&) {
    // The first report differs in group, the second just in sub-command, and the third is the real
    // echo. Taking the second as the reply would give a version beginning with 99 instead of
    // 1.2.1.0.
    return std::vector<Report>{report({2, 3, 1, 2}), report({1, 2, 99}), report({1, 1, 1, 2, 1, 0})};
  });
  makeSdk(1000);
  openFirst();
  nlohmann::json notice;
  // Subscribed before the request is made, since the notice arrives while that request is still
  // waiting for its reply.
  sdk->on("switchConfig", [&](const nlohmann::json& p) { notice = p; });
  const auto version = run(sdk->getProtocolVersion());
  EXPECT_EQ(version.text(), "1.2.1.0");
  EXPECT_EQ(notice, (nlohmann::json{{"key", "Config3"}, {"value", 2}})) << "the notice still raises its event";
}

TEST_F(DeviceQueueTest, ListOfReportsHandsBackTheFirstReply) {
  auto& kb = plug("magnetic-wired:latency=5");
  kb.setGroupHandler(1, echoHandler());
  makeSdk(1000);
  openFirst();
  // The tags 4, 5 and 6 tell the replies apart: the result must carry 4, yet all three reports
  // must have been written by the time the call returns.
  std::vector<hid::OutReport> reports{report({1, 1, 4}), report({1, 1, 5}), report({1, 1, 6})};
  auto reply = run(sdk->deviceBase().sendData(reports));
  EXPECT_EQ(reply[2], 4);
  EXPECT_EQ(kb.received().size(), 3u);
}

TEST_F(DeviceQueueTest, TaskRunsAfterTheRequestQueuedBeforeItGotItsReply) {
  auto& kb = plug("magnetic-wired:latency=5");
  std::vector<std::string> order;
  kb.setGroupHandler(1, [&](sim::VirtualKeyboard&, const Report& r) {
    order.push_back("write");
    return std::vector<Report>{report({r[0], r[1], r[2]})};
  });
  makeSdk(1000);
  openFirst();
  auto& base = sdk->deviceBase();
  // Records the moment the reply arrives, which lets the final order show that the task waited for
  // the reply and not merely for the write.
  base.hidService().inputReports().subscribe("inputReport", [&](const auto&) { order.push_back("reply"); });
  auto all = [&]() -> Awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    asio::co_spawn(ex, [&]() -> Awaitable<void> {
      sdk::Request request{hid::OutReport(report({1, 1, 1}))};
      co_await base.sendData(std::move(request));
    }, asio::detached);
    co_await asio::post(ex, asio::use_awaitable);  // the report is queued first
    // The task goes through the same sendData queue as a report. Run directly, it would be logged
    // before "reply", which takes 5 ms to come.
    co_await base.sendData(sdk::Task([&]() -> Awaitable<void> {
      order.push_back("task");
      co_return;
    }));
  };
  run(all());
  EXPECT_EQ(order, (std::vector<std::string>{"write", "reply", "task"}));
}

TEST_F(DeviceQueueTest, ReportsBypassingTheQueueGoOutAtOnce) {
  auto& kb = plug("magnetic-wired:latency=200");
  makeSdk(1000);
  openFirst();
  auto all = [&]() -> Awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    asio::co_spawn(ex, sdk->getProtocolVersion(), asio::detached);
    // Long enough for the first request to be written, and far short of the 200 ms its reply
    // takes, so that request is still pending at the next line.
    co_await sleepMs(20);
    sdk->deviceBase().sendDataNoResponse(report({5, 5, 0, 0}));
    // Nothing is awaited between the send and this check, so the second write must have happened
    // inside the call itself.
    EXPECT_EQ(kb.received().size(), 2u) << "written while the first request still waits";
  };
  run(all());
}

TEST_F(DeviceQueueTest, InitDiscardsWaitingRequestsWithAFailure) {
  plug("magnetic-wired:latency=100");
  makeSdk(1000);
  const std::string id = openFirst();
  std::vector<std::string> failures;
  auto request = [&]() -> Awaitable<void> {
    try {
      co_await sdk->getProtocolVersion();
      failures.push_back("ok");
    } catch (const std::exception& e) {
      failures.push_back(e.what());
    }
  };
  auto all = [&]() -> Awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    for (int i = 0; i < 3; ++i) asio::co_spawn(ex, request(), asio::detached);
    // After 10 ms none of the three can have its reply, because the keyboard needs 100 ms. One is
    // waiting for its answer and the others are queued behind it.
    co_await sleepMs(10);
    // Initialising the device that is already open empties its queue; every caller, including the
    // one in mid-wait, must be woken with an exception and not left suspended.
    sdk->init(id);
    // Gives the woken coroutines a turn to record their failures before run returns and the vector
    // is checked.
    co_await sleepMs(10);
  };
  run(all());
  // Three equal entries also prove that no request was resolved twice or slipped through as "ok".
  EXPECT_EQ(failures, std::vector<std::string>(3, sdk::kRequestDiscarded));
  EXPECT_EQ(sdk->deviceBase().pendingRequests(id), 0u);
  EXPECT_EQ(run(sdk->getProtocolVersion()).text(), "1.2.1.0") << "the queue serves new requests";
}

TEST_F(DeviceQueueTest, UnplugDuringAWaitFailsTheRequestsPromptly) {
  auto& kb = plug("magnetic-wired:latency=500");
  makeSdk(1000);
  openFirst();
  std::vector<std::string> failures;
  std::vector<nlohmann::json> usb;
  sdk->on("usbChange", [&](const nlohmann::json& p) { usb.push_back(p); });
  auto request = [&]() -> Awaitable<void> {
    try {
      co_await sdk->getProtocolVersion();
      failures.push_back("ok");
    } catch (const std::exception& e) {
      failures.push_back(e.what());
    }
  };
  const auto start = Clock::now();
  auto all = [&]() -> Awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    asio::co_spawn(ex, request(), asio::detached);
    asio::co_spawn(ex, request(), asio::detached);
    // Lets the first request reach its wait for a reply while the second is still queued, so the
    // unplug hits both situations.
    co_await sleepMs(50);
    backend.unplug(kb);
    while (failures.size() < 2) co_await sleepMs(5);
  };
  run(all());
  // The bound lies below the keyboard's 500 ms latency as well as the 1000 ms wait, so neither a
  // late reply nor a time-out can account for the end of the requests.
  EXPECT_LT(Clock::now() - start, 400ms) << "no request waits out its full reply time";
  // The text joins the general message about failed retries with the underlying cause, and both
  // requests must report the same one.
  const std::string expected = "发送/接收数据失败，已重试 3 次: Device disconnected";
  EXPECT_EQ(failures, std::vector<std::string>(2, expected));
  // Asserted, because back() on an empty vector is undefined.
  ASSERT_FALSE(usb.empty());
  EXPECT_EQ(usb.back()["type"], "disconnect");
}

TEST_F(DeviceQueueTest, SendingWithoutAnOpenDeviceFails) {
  plug("magnetic-wired");
  makeSdk();
  // The keyboard is plugged in but openFirst is not called, so the request has to fail with this
  // error instead of waiting for a reply.
  EXPECT_EQ(failureOf(sdk->getProtocolVersion()), "InputReportManager未初始化");
}

}  // namespace
}  // namespace quorvex::testing
