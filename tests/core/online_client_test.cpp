// The online service client against the loopback fake service: envelope, error texts, queries,
// header, timeout, download limits, and the offline case.
#include <gtest/gtest.h>

#include <chrono>

#include "link_fixture.h"
#include "services/online/online_client.h"
#include "services/service_operations.h"
#include "sim/fake_service.h"
#include "util/bytes_json.h"

namespace quorvex::services {
namespace {

using nlohmann::json;
using sim::FakeFault;
using sim::FakeService;
using sim::fakeAxisGroupsV2;
using sim::fakeAxisListV1;

// Checks the online service client from its pure helpers up to whole requests. The first tests
// feed the envelope, query and address functions directly from tables. The OnlineService fixture
// then starts a fake service on the inherited io, points the settings at it, and lets tests inject
// faults per path and read back the recorded requests. Some tests use OnlineClients directly;
// others go through the registered operations with a virtual keyboard open. Settings have to be
// changed before the clients or the context are built from them.
TEST(OnlineEnvelope, AnswersBecomeDataOrTheShownFailure) {
  struct Case {
    const char* name;
    long status;
    std::string body;
    // nullopt means the case must fail; a JSON null would be a successful result and is something
    // else.
    std::optional<json> result;
    // The text of what(), meant for the user; message holds the envelope's second text and stays
    // empty when the answer has none.
    std::string shown;
    std::string message;
  };
  // The HTTP cases have an empty body, which is not JSON either, so they also fix that the status
  // is judged before the body is parsed. 502 has no text of its own and gets the general one with
  // its number.
  const Case cases[] = {
      {"code 200, empty list", 200, R"({"code":200,"msg":"","message":"","data":[]})", json::array(), "", ""},
      {"code 200, data", 200, R"({"code":200,"data":{"a":1}})", json{{"a", 1}}, "", ""},
      {"no code: the body itself", 200, R"([{"axis_id":1}])", json::array({{{"axis_id", 1}}}), "", ""},
      {"code 500, empty msg", 200, R"({"code":500,"msg":"","message":"db down","data":null})", std::nullopt, "请求失败", "db down"},
      {"code 403, msg", 200, R"({"code":403,"msg":"没有权限","message":"forbidden"})", std::nullopt, "没有权限", "forbidden"},
      {"HTTP 401", 401, "", std::nullopt, "未授权，请重新登录", ""},
      {"HTTP 403", 403, "", std::nullopt, "拒绝访问", ""},
      {"HTTP 404", 404, "", std::nullopt, "请求错误，未找到该资源", ""},
      {"HTTP 500", 500, "", std::nullopt, "服务器错误", ""},
      {"HTTP 502", 502, "", std::nullopt, "Request failed with status code 502", ""},
      {"not JSON", 200, "<html>", std::nullopt, "The service's answer is not JSON", ""},
  };
  for (const auto& c : cases) {
    try {
      const json r = unwrapEnvelope(c.status, c.body);
      EXPECT_TRUE(c.result.has_value()) << c.name << ": returned " << r.dump();
      if (c.result) {
        EXPECT_EQ(r, *c.result) << c.name;
      }
    } catch (const OnlineError& e) {
      // Reached only by a failure, so a case that expected data is reported here together with the
      // text it failed with.
      EXPECT_FALSE(c.result.has_value()) << c.name << ": failed with " << e.what();
      EXPECT_EQ(e.what(), c.shown) << c.name;
      EXPECT_EQ(e.message(), c.message) << c.name;
    }
  }
}

TEST(OnlineQuery, BoardIdAndIdsAreZeroPaddedLowerCaseHex) {
  // Board ids take eight digits, vid and pid four: 0x7A becomes 007a. The time is passed in and
  // written in decimal, which lets the whole string be compared.
  EXPECT_EQ(boardQueryString({0x1A2B, 0x0C45, 0x7A}, 1700000000123), "board_id=00001a2b&vid=0c45&pid=007a&t=1700000000123");
  EXPECT_EQ(boardQueryString({0xFFFFFFFFu, 0x1CA6, 0x1C18}, 0), "board_id=ffffffff&vid=1ca6&pid=1c18&t=0");
}

TEST(OnlineAddress, HttpsEverywhereHttpOnlyToThisComputer) {
  const std::pair<const char*, bool> cases[] = {
      {"https://service.example.com/api/v1", true}, {"http://127.0.0.1:8080/api/v1", true},
      {"http://localhost/files/a.bin", true},        {"http://[::1]:9000/x", true},
      {"http://127.9.9.9/x", true},                  {"http://service.example.com/api/v1", false},
      {"http://127.0.0.1.example.com/x", false},     {"ftp://127.0.0.1/fw.bin", false},
      {"file:///etc/passwd", false},                 {"not an address", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(isAllowedAddress(url), allowed) << url;
}

class OnlineService : public testing::LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // The fake service shares the executor of the inherited io, so client and service take turns
    // on one loop.
    fake = std::make_unique<FakeService>(io.get_executor());
    settings.baseAddress = fake->baseAddress();
    settings.timeoutMs = 1500;
  }
  // Undoes the setup from the top: the operations were registered with the sdk and the context, so
  // the registry is emptied before the context goes, and the fake service goes before the
  // inherited fixture.
  void TearDown() override {
    registry = {};
    context.reset();
    fake.reset();
    LinkFixture::TearDown();
  }
  // The service operations over a virtual keyboard, with the settings as they are now.
  void withKeyboard() {
    // The order matters: the keyboard has to be plugged in to be opened, and registration
    // dereferences sdk, so it comes last.
    plug("magnetic-wired");
    makeSdk();
    openFirst();
    context = std::make_shared<ServiceContext>(settings);
    registerServiceOperations(registry, *sdk, context);
  }
  // Needs withKeyboard first, since the pointer that find returns is dereferenced at once.
  json op(const std::string& name, json args = json::array()) { return run(registry.find(name)->call(args, {})); }
  // Catches OnlineError alone; another exception type escapes and fails the test. The brackets in
  // the success text keep it apart from a service's text.
  template <class T>
  std::string shownFailure(Awaitable<T> a) {
    try {
      run(std::move(a));
    } catch (const OnlineError& e) {
      return e.what();
    }
    return "(succeeded)";
  }

  ServiceSettings settings;
  std::unique_ptr<FakeService> fake;
  // Null until withKeyboard runs.
  std::shared_ptr<ServiceContext> context;
  sdk::OperationRegistry registry;
};

TEST_F(OnlineService, SwitchListsComeFromTheEnvelopeWithTheKeyHeader) {
  OnlineClients clients(settings);
  EXPECT_EQ(run(clients.client().getAxisList()), fakeAxisListV1());
  const json groups = run(clients.client().getAxisListV3({0x1A2B, 0x0C45, 0x1C18}));
  EXPECT_EQ(groups, fakeAxisGroupsV2());
  EXPECT_TRUE(groups[0]["list"][0]["aixsDetail"].is_array());
  ASSERT_EQ(fake->requests().size(), 2u);
  // References into the request list are taken after both calls, so the list no longer grows while
  // they are in use. Requests are kept in the order they arrived.
  const auto& first = fake->requests()[0];
  EXPECT_EQ(first.path, "/api/v1/getAxisList");
  EXPECT_EQ(first.apiKey, "A1B09F48C42AF8F05A054FB23034F5D7");
  EXPECT_EQ(first.contentType, "application/json;charset=UTF-8");
  // The time differs from run to run, so only its presence is checked.
  EXPECT_TRUE(first.query.count("t"));
  const auto& second = fake->requests()[1];
  EXPECT_EQ(second.query.at("board_id"), "00001a2b");
  EXPECT_EQ(second.query.at("vid"), "0c45");
  EXPECT_EQ(second.query.at("pid"), "1c18");
  EXPECT_EQ(&clients.client(), &clients.clientFor(settings.baseAddress));  // one client per address
}

TEST_F(OnlineService, FirmwarePackOfTheOpenKeyboardAndItsDownload) {
  withKeyboard();
  const json pack = op("onlineGetFirmwarePack");
  // The test passes no ids: they come from the open virtual keyboard.
  EXPECT_EQ(fake->requests().back().query.at("board_id"), "00380001");
  EXPECT_EQ(fake->requests().back().query.at("vid"), "1ca6");
  ASSERT_TRUE(pack["firmware"]["firmware_name"].is_string());
  EXPECT_EQ(pack["firmware"]["firmware_version"], "v1.3.0.0");
  EXPECT_EQ(pack["firmwares"].size(), 3u);
  const json file = op("onlineDownloadFirmware", {pack["firmware"]["firmware_file"]});
  EXPECT_EQ(file["size"], 4096);
  const proto::Bytes image = base64Decode(file["image"].get<std::string>());
  ASSERT_EQ(image.size(), 4096u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 11), "QVFW1.3.0.0");
}

TEST_F(OnlineService, FaultsOnDemandBecomeTheShownTexts) {
  OnlineClients clients(settings);
  auto& client = clients.client();
  fake->setFault("/getAxisList", FakeFault::status(404));
  EXPECT_EQ(shownFailure(client.getAxisList()), "请求错误，未找到该资源");
  // A second fault on the same path replaces the first. This one is an HTTP success whose envelope
  // reports code 500 with an empty msg, so the general text is shown and the other text stays
  // available through message().
  fake->setFault("/getAxisList", FakeFault::envelope(500, "", "maintenance"));
  try {
    run(client.getAxisList());
    ADD_FAILURE() << "succeeded";
  } catch (const OnlineError& e) {
    EXPECT_STREQ(e.what(), "请求失败");
    EXPECT_EQ(e.message(), "maintenance");
  }
  // A body without a code is passed on as the data itself.
  fake->setFault("/getAxisListV3", FakeFault::body(json::array({{{"axis_id", 9}}})));
  EXPECT_EQ(run(client.getAxisListV3({})), json::array({{{"axis_id", 9}}}));
  fake->setFault("/getKeyboardFirmware", FakeFault::envelope(200, "", ""));
  // Code 200 without data is a success that yields null, not a failure.
  EXPECT_EQ(run(client.getFirmwarePack({})), json(nullptr));
}

TEST_F(OnlineService, WrongKeyIsUnauthorised) {
  settings.apiKey = "00000000000000000000000000000000";
  OnlineClients clients(settings);
  // The same text as for HTTP 401 in the envelope table.
  EXPECT_EQ(shownFailure(clients.client().getAxisList()), "未授权，请重新登录");
}

TEST_F(OnlineService, SlowAnswerFailsAtTheTimeout) {
  settings.timeoutMs = 300;
  OnlineClients clients(settings);
  fake->setFault("/getAxisList", FakeFault::delay(2000));
  const auto start = std::chrono::steady_clock::now();
  const std::string text = shownFailure(clients.client().getAxisList());
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_NE(text.find("timed out"), std::string::npos) << text;
  // The answer takes 2000 ms, so a client that ignored its 300 ms limit would miss this bound; the
  // gap above 300 leaves room for a slow machine.
  EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST_F(OnlineService, DownloadsAreLimitedInSizeAndPlace) {
  settings.maxDownloadBytes = 1000;
  OnlineClients clients(settings);
  auto& client = clients.client();
  const json pack = run(client.getFirmwarePack({}));
  // The firmware file has 4096 bytes, over the limit of 1000 set above.
  const std::string tooLarge = shownFailure(client.downloadFirmware(pack["firmware"]["firmware_file"].get<std::string>()));
  EXPECT_NE(tooLarge.find("larger than 1000 bytes"), std::string::npos) << tooLarge;
  const std::size_t before = fake->requests().size();
  const std::string remote = shownFailure(client.downloadFirmware("http://firmware.example.com/fw.bin"));
  // rfind with position 0 gives 0 only if the text starts with these words.
  EXPECT_EQ(remote.rfind("Refusing to download", 0), 0u) << remote;
  EXPECT_EQ(fake->requests().size(), before);
  EXPECT_EQ(shownFailure(client.downloadFirmware("/files/missing.bin")), "请求错误，未找到该资源");
}

TEST_F(OnlineService, WithoutBaseAddressTheServiceFeaturesSaySoAndNothingIsSent) {
  // Cleared before withKeyboard, which builds the context from the settings.
  settings.baseAddress.clear();
  withKeyboard();
  for (const char* name : {"onlineGetAxisList", "onlineGetAxisListV3", "onlineGetFirmwarePack"}) {
    try {
      op(name);
      ADD_FAILURE() << name << " succeeded";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), kOfflineText) << name;
    }
  }
  EXPECT_TRUE(fake->requests().empty());
}

TEST(OnlineClientSetup, PlainHttpToAnotherHostIsRefused) {
  ServiceSettings s;
  s.baseAddress = "http://service.example.com/api/v1";
  // Building OnlineClients must succeed; the address is refused when a client is asked for.
  OnlineClients clients(s);
  EXPECT_THROW(clients.client(), OnlineError);
}

}  // namespace
}  // namespace quorvex::services
