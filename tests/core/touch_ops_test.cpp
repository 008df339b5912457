// Haptic operations by name against the voice-and-haptics virtual keyboard: waveform upload,
// streaming, play functions and the keyboard's own haptic feedback switch.
#include <string>
#include <vector>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/sdk/voice_controller.h"
#include "ops_fixture.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;

// Group byte: the first byte of the requests checked below, and what picks them out of the
// keyboard's received list.
constexpr int kTouch = 15;

// Byte i is (i * 5 + 1) % 256. As 5 and 256 share no factor, the pattern repeats after 256 bytes
// and not sooner, so a chunk cut at a wrong offset shows up as wrong values.
json waveform(std::size_t size) {
  json bytes = json::array();
  for (std::size_t i = 0; i < size; ++i) bytes.push_back((i * 5 + 1) % 256);
  return bytes;
}

class TouchOps : public OpsFixture {
 protected:
  TouchOps() : OpsFixture("voice-haptic") {}

  // The haptic requests the keyboard received, in order.
  std::vector<proto::Report> sent() const { return sentOfGroup(kTouch); }
  std::vector<int> sentCommands() const { return sentCommandsOfGroup(kTouch); }
};

TEST_F(TouchOps, UploadSendsChunksOf56AtTheirOffsets) {
  const json file = waveform(120);
  std::vector<json> progress;
  const json result = callWithProgress("updateHapticFile", json::array({{{"data", file}}}), progress);
  EXPECT_EQ(result, (json{{"status", 0}, {"statusText", "成功"}, {"size", 120}}));
  // Start, three chunks, stop. The file's 120 bytes split into 56 + 56 + 8, and the start request
  // carries the size lowest byte first: 120, 0.
  EXPECT_EQ(sentCommands(), (std::vector<int>{3, 4, 4, 4, 5}));
  const auto reports = sent();
  EXPECT_EQ(reports[0], proto::buildReport({15, 3, 120, 0})) << hexDump(reports[0]);
  const std::size_t lengths[] = {56, 56, 8};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& r = reports[1 + k];
    EXPECT_EQ(proto::readU16le(r[2], r[3]), 56 * k) << hexDump(r);
    // Checks the 60 bytes after the 4-byte header, more than the 56 a chunk carries, so anything
    // left behind a chunk's data must be zero. For the third chunk that covers bytes 8 to 59.
    for (std::size_t b = 0; b < 60; ++b) {
      const json expected = b < lengths[k] ? file[56 * k + b] : json(0);
      ASSERT_EQ(json(r[4 + b]), expected) << "chunk " << k << " byte " << b << ": " << hexDump(r);
    }
  }
  EXPECT_EQ(steps(progress, "updateStatus"), (std::vector<std::string>{"start", "sending", "sending", "sending", "done"}));
  EXPECT_EQ(progress[1]["current"], 56);
  // Percentages are cut, not rounded: 56 of 120 is 46.67 and gives 46.
  EXPECT_EQ(progress[1]["percentage"], 46);
  EXPECT_EQ(progress[3]["current"], 120);
}

TEST_F(TouchOps, UpdateLeftOpenIsClosedAndTheUploadStartsAgain) {
  // Starts an update of 200 bytes and sends no stop, which leaves the keyboard in the state the
  // upload has to recover from.
  ASSERT_EQ(call("startHapticUpdate", json::array({200}))["status"], 0);
  EXPECT_EQ(call("getHapticRuntimeStatus")["status"], json::array({0, 0, 1})) << "an update is open";
  kb->clearReceived();
  std::vector<json> progress;
  const json result = callWithProgress("updateHapticFile", json::array({waveform(60)}), progress);
  EXPECT_EQ(result["status"], 0);
  // The first start (3) finds the update still open, so a stop (5) closes it and the start is
  // repeated. Then 60 bytes go out as 56 + 4, followed by the final stop.
  EXPECT_EQ(sentCommands(), (std::vector<int>{3, 5, 3, 4, 4, 5}));
  EXPECT_EQ(steps(progress, "updateStatus"), (std::vector<std::string>{"start", "start", "sending", "sending", "done"}));
  EXPECT_EQ(call("getHapticRuntimeStatus")["status"], json::array({0, 0, 0}));
}

TEST_F(TouchOps, FileTooLargeForItsSixteenBitSizeIsRefusedBeforeSending) {
  // 65536 is the smallest size two bytes cannot hold; cut to 16 bits it would announce an empty
  // file.
  const std::string failure = failureOf(sdk->call("updateHapticFile", json::array({waveform(65536)})));
  EXPECT_EQ(failure, "Haptic file larger than 65535 bytes: 65536");
  EXPECT_TRUE(sent().empty());
}

TEST_F(TouchOps, ErrorAtStartEndsTheUpload) {
  std::vector<json> progress;
  // The virtual keyboard's store holds 8192 bytes.
  const json result = callWithProgress("updateHapticFile", json::array({waveform(9000)}), progress);
  // 9000 bytes fit the 16-bit size, so the start request goes out and the refusal is the
  // keyboard's own. It comes back as a result with a status, whereas the size check in the test
  // above fails the call.
  EXPECT_EQ(result["status"], 253);
  EXPECT_EQ(result["statusText"], "参数错误");
  EXPECT_EQ(sentCommands(), (std::vector<int>{3}));
  EXPECT_EQ(steps(progress, "updateStatus"), (std::vector<std::string>{"start", "error:start"}));
}

TEST_F(TouchOps, LocalSwitchTurnsTheKeyboardsOwnFeedbackOverAndBack) {
  // The first entry counts the other way round: 0 means the keyboard's own feedback is on, 1 that
  // it is off.
  EXPECT_EQ(call("getHapticRuntimeStatus")["status"][0], 0) << "on from the factory";
  // The call takes no wanted state. It flips the switch, and the reply tells which state was
  // reached, so a second call turns it back on.
  const json off = call("setLocalHapticSwitch");
  EXPECT_EQ(off, (json{{"status", 0}, {"statusText", "成功"}, {"localHapticOn", false}}));
  EXPECT_EQ(call("getHapticRuntimeStatus")["status"][0], 1);
  EXPECT_EQ(call("setLocalHapticSwitch")["localHapticOn"], true);
  EXPECT_EQ(call("getHapticRuntimeStatus")["status"][0], 0);
  const auto reports = sent();
  // Three status reads and two switches. Both are command 8 and differ in the third byte: 1 reads,
  // 2 flips.
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0], proto::buildReport({15, 8, 1})) << hexDump(reports[0]);
  EXPECT_EQ(reports[1], proto::buildReport({15, 8, 2})) << hexDump(reports[1]);
}

TEST_F(TouchOps, StreamSendsPiecesOf60AndEndsDone) {
  std::vector<json> progress;
  const json result = callWithProgress("hapticRealTimeFlow", json::array({{{"index", 4}, {"data", waveform(130)}}}), progress);
  EXPECT_EQ(result, (json{{"status", 0}, {"statusText", "成功"}, {"index", 4}}));
  const auto reports = sent();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[0], proto::buildReport({15, 6, 1, 4}));
  // The third byte tells the stream step: 1 starts, 2 carries a piece, 0 stops.
  EXPECT_EQ(reports[3][2], 2);
  // 130 bytes go as 60 + 60 + 10. The third piece begins at byte 120, so its payload byte 9 is
  // byte 129 of the waveform, with the value 646 % 256 = 134.
  EXPECT_EQ(reports[3][4 + 9], (129 * 5 + 1) % 256) << "byte 129 of the waveform";
  EXPECT_EQ(reports[3][4 + 10], 0) << "the last piece holds 10 bytes";
  EXPECT_EQ(reports[4], proto::buildReport({15, 6, 0, 4}));
  EXPECT_EQ(steps(progress, "rtStatus"), (std::vector<std::string>{"rtStart", "rtDone"}));
}

TEST_F(TouchOps, ParametersPositionsAndFunctionsAnswer) {
  EXPECT_EQ(call("getHapticParams"),
            (json{{"drvType", 1}, {"total", 16}, {"samplingRate", 8000}, {"f0Pre", 170}, {"version", 0x102}}));
  const json positions = call("getHapticListAndPosition");
  ASSERT_EQ(positions.size(), 16u);
  EXPECT_EQ(positions[5], (json{{"row", 3}, {"col", 5}}));
  // The sixteenth entry's column would lie at byte 4 + 4 * 15 = 64, one past the last byte of the
  // report, so it reads as 0.
  EXPECT_EQ(positions[15], (json{{"row", 3}, {"col", 0}}));
  kb->clearReceived();
  const json played = call("hapticFunction",
                           json::array({{{"play", 4}, {"index", 0}, {"wave", 3}, {"gain", 9}, {"time", 300}, {"loop", 2}}}));
  EXPECT_EQ(played, (json{{"status", 0}, {"statusText", "成功"}}));
  // The time 300 is 0x012C and travels as 44, 1; the loop count 2 follows as 2, 0.
  EXPECT_EQ(sent()[0], proto::buildReport({15, 7, 4, 0, 3, 9, 44, 1, 2, 0})) << hexDump(sent()[0]);
}

TEST_F(TouchOps, KeyboardGoingSilentMidUploadFailsTheUpload) {
  sdk::ProgressFn onProgress = [&](const json& p) {
    // The first "sending" record arrives once chunk one is through. 300 bytes need six chunks, so
    // the silence falls inside the upload and a later request runs into its timeout.
    if (p["updateStatus"] == "sending") kb->setSilent(true);
  };
  const std::string failure = failureOf(sdk->call("updateHapticFile", json::array({waveform(300)}), onProgress));
  EXPECT_EQ(failure, "timeout");
}

}  // namespace
}  // namespace quorvex::testing
