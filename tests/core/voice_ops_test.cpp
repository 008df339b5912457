// Voice operations by name against the voice-and-haptics virtual keyboard: the upload, list and
// download sequences, the keyboard's refusals, streaming and key mappings.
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

// Group byte of the voice requests, matched against the first byte of what the keyboard received.
constexpr int kVoice = 14;

// A WAV file of `size` bytes whose every byte tells its position.
json wavFile(std::size_t size) {
  // No real WAV header is built: the first 44 bytes follow the same pattern as the rest. The
  // values repeat after 251 bytes, which is no multiple of the 58-byte chunk, so neighbouring
  // chunks differ.
  json bytes = json::array();
  for (std::size_t i = 0; i < size; ++i) bytes.push_back((i * 7 + 3) % 251);
  return bytes;
}

// Requests of other groups are filtered out, so the indexes used in the tests count voice requests
// alone. Tests that prepare the keyboard first call clearReceived() to make the count start at the
// operation under test.
class VoiceOps : public OpsFixture {
 protected:
  VoiceOps() : OpsFixture("voice-haptic") {}

  // The voice requests the keyboard received, in order.
  std::vector<proto::Report> sent() const { return sentOfGroup(kVoice); }
  std::vector<int> sentCommands() const { return sentCommandsOfGroup(kVoice); }
};

TEST_F(VoiceOps, UploadedFileIsListedAndDownloadsAsSent) {
  // 160 bytes are the 44 sent with the start request plus two full chunks of 58.
  const json file = wavFile(160);
  std::vector<json> progress;
  const json stored = callWithProgress(
      "updateVoiceFile", json::array({{{"number", 3}, {"fileName", "click.wav"}, {"data", file}}}), progress);
  EXPECT_EQ(stored["status"], 0) << stored;
  EXPECT_EQ(stored["fileName"], "click.wav");

  // Start with the size and header, two chunks of 58 bytes at 44 and 102, then stop with the name.
  const auto reports = sent();
  ASSERT_EQ(sentCommands(), (std::vector<int>{3, 4, 4, 5}));
  // The size takes four bytes from byte 4, lowest first, unlike the 16-bit size of a haptic file.
  EXPECT_EQ(proto::readU32le(reports[0][4], reports[0][5], reports[0][6], reports[0][7]), 160u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t offset = 44 + 58 * i;
    // Comparing the lowest offset byte is enough here, as 44 and 102 both fit in it. The offset
    // takes four bytes in all, which is why the data begins at byte 6.
    EXPECT_EQ(reports[1 + i][2], offset) << hexDump(reports[1 + i]);
    for (std::size_t b = 0; b < 58; ++b) ASSERT_EQ(reports[1 + i][6 + b], file[offset + b]) << "chunk " << i << " byte " << b;
  }
  EXPECT_EQ(steps(progress, "updateStatus"), (std::vector<std::string>{"start", "sending", "sending", "done"}));
  // The header counts as sent: after the first chunk 44 + 58 = 102 bytes are through, and 63.75
  // percent is cut to 63.
  EXPECT_EQ(progress[1]["current"], 102);
  EXPECT_EQ(progress[1]["percentage"], 63);
  EXPECT_EQ(progress[2], (json{{"current", 160}, {"total", 160}, {"percentage", 100}, {"updateStatus", "sending"}}));

  const json list = call("refreshVoiceList");
  EXPECT_EQ(list, json::array({{{"number", 3}, {"size", 160}, {"fileName", "click.wav"}, {"sampleRate", 16000},
                                {"bitDepth", 16}, {"channels", 1}}}));

  progress.clear();
  const json download = callWithProgress("readVoiceFileAll", json::array({3}), progress);
  EXPECT_EQ(download["number"], 3);
  EXPECT_EQ(download["size"], 160);
  EXPECT_EQ(download["name"], "click.wav");
  // Three reads of 56 bytes: the file, then 8 bytes past its end.
  ASSERT_EQ(download["data"].size(), 168u);
  EXPECT_EQ(json(std::vector<json>(download["data"].begin(), download["data"].begin() + 160)), file);
  EXPECT_EQ(steps(progress, "readStatus"),
            (std::vector<std::string>{"start", "started", "reading", "reading", "reading", "done"}));
  // Record 4 is the third read. 168 of 160 bytes would be 105 percent, so the figure is capped at
  // 100.
  EXPECT_EQ(progress[4]["percentage"], 100);

  // Deleted, the voice leaves the list and can no longer be downloaded.
  EXPECT_EQ(call("voiceSpaceManagement", json::array({{{"action", "DeleteVoiceByNumber"}, {"number", 3}}}))["status"], 0);
  EXPECT_EQ(call("refreshVoiceList"), json::array());
  // A refused download comes back as a result naming the step that failed; the call itself does
  // not fail.
  const json gone = call("readVoiceFileAll", json::array({3}));
  EXPECT_EQ(gone["step"], "error:start") << gone;
  EXPECT_EQ(gone["statusText"], "无法找到对应的索引");
}

TEST_F(VoiceOps, LongNameIsStoredCutTo36Bytes) {
  const std::string name(40, 'n');
  call("updateVoiceFile", json::array({{{"number", 0}, {"fileName", name}, {"data", wavFile(60)}}}));
  // The upload itself succeeds with a 40-byte name, and the shortened form shows when the entry is
  // read back.
  EXPECT_EQ(call("readVoiceInfo", json::array({0}))["fileName"], std::string(36, 'n'));
}

TEST_F(VoiceOps, UpdateLeftOpenIsClosedAndTheUploadStartsAgain) {
  // An earlier upload that never stopped.
  const json open = call("startVoiceUpdate", json::array({{{"number", 2}, {"size", 500}, {"data", wavFile(44)}}}));
  ASSERT_EQ(open["status"], 0);
  kb->clearReceived();

  std::vector<json> progress;
  const json stored = callWithProgress(
      "updateVoiceFile", json::array({{{"number", 2}, {"fileName", "again"}, {"data", wavFile(100)}}}), progress);
  EXPECT_EQ(stored["status"], 0) << stored;
  // The first start is refused because of the open update, the stop closes it, and the second
  // start is accepted. The 56 bytes after the header fit one chunk.
  EXPECT_EQ(sentCommands(), (std::vector<int>{3, 5, 3, 4, 5}));
  EXPECT_EQ(steps(progress, "updateStatus"), (std::vector<std::string>{"start", "start", "sending", "done"}));
  // The entry has the size of the new file, not the 500 announced by the abandoned upload.
  EXPECT_EQ(call("readVoiceInfo", json::array({2}))["size"], 100);
}

TEST_F(VoiceOps, KeyboardAlwaysUpdatingEndsTheUploadAfterBoundedRestarts) {
  // Replaces the virtual keyboard's own handling of the voice group. Closing the update appears to
  // work, yet the next start finds it open again, which would loop forever without a bound.
  kb->setGroupHandler(kVoice, [](sim::VirtualKeyboard&, const proto::Report& request) {
    proto::Report reply{};
    reply[0] = request[0];
    reply[1] = request[1];
    reply[2] = request[1] == 3 ? 1 : 0;  // every start: an update is open; every stop: fine
    return std::vector<proto::Report>{reply};
  });
  std::vector<json> progress;
  const json result = callWithProgress(
      "updateVoiceFile", json::array({{{"number", 1}, {"fileName", "x"}, {"data", wavFile(100)}}}), progress);
  EXPECT_EQ(result["status"], 1);
  EXPECT_EQ(result["statusText"], "更新语音数据中");
  const auto commands = sentCommands();
  // One first attempt plus the permitted restarts. When they are used up, the last start reply,
  // status 1, becomes the result.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 3), sdk::kMaxUploadRestarts + 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 4), 0) << "no chunk goes out";
  EXPECT_EQ(steps(progress, "updateStatus").back(), "error:start");
}

TEST_F(VoiceOps, FileTooLargeForTheStoreEndsAtStartWithInsufficientSpace) {
  std::vector<json> progress;
  const json result = callWithProgress(
      "updateVoiceFile", json::array({{{"number", 4}, {"fileName", "big"}, {"data", wavFile(200000)}}}), progress);
  // The start request already announces the size, so the keyboard can refuse there. No chunk
  // follows, and no stop either, since no update was opened.
  EXPECT_EQ(result["status"], 250);
  EXPECT_EQ(result["statusText"], "空间不足");
  EXPECT_EQ(sentCommands(), (std::vector<int>{3}));
  EXPECT_EQ(steps(progress, "updateStatus"), (std::vector<std::string>{"start", "error:start"}));
  EXPECT_EQ(call("refreshVoiceList"), json::array());
}

TEST_F(VoiceOps, KeyboardGoingSilentMidUploadFailsTheUpload) {
  std::vector<json> progress;
  sdk::ProgressFn onProgress = [&](const json& p) {
    progress.push_back(p);
    // 160 is 44 + 2 * 58, so the keyboard falls silent after the second of ten chunks.
    if (p["updateStatus"] == "sending" && p["current"] == 160) kb->setSilent(true);
  };
  const json args = json::array({{{"number", 5}, {"fileName", "cut"}, {"data", wavFile(44 + 58 * 10)}}});
  const std::string failure = failureOf(sdk->call("updateVoiceFile", args, onProgress));
  EXPECT_EQ(failure, "timeout");
  // A timeout fails the call and adds no progress record, unlike a refusal by the keyboard, which
  // ends the records with an "error:" step.
  EXPECT_EQ(steps(progress, "updateStatus").back(), "sending");
}

// Group 14 answered by a script: stream pieces get the listed statuses in turn.
void scriptStream(sim::VirtualKeyboard& kb, std::vector<int> pieceStatuses) {
  // The count lives outside the lambda because a non-mutable lambda cannot change what it captured
  // by value, and copies of the handler go on sharing the same position.
  auto next = std::make_shared<std::size_t>(0);
  kb.setGroupHandler(kVoice, [next, pieceStatuses](sim::VirtualKeyboard&, const proto::Report& request) {
    proto::Report reply{};
    reply[0] = request[0];
    reply[1] = request[1];
    reply[3] = request[3];
    if (request[1] == 10 && request[2] == 2) reply[2] = static_cast<std::uint8_t>(pieceStatuses.at((*next)++));
    return std::vector<proto::Report>{reply};
  });
}

TEST_F(VoiceOps, StreamPieceAnsweredBufferFullIsNotResent) {
  // Status 3 means almost full, 5 full and 4 almost empty. None of them is an error to the stream,
  // so all four pieces are expected to go out.
  scriptStream(*kb, {0, 3, 5, 4});
  json sound = json::array();
  // 240 bytes make four pieces of 60. Bytes 0 to 59 are 1, bytes 60 to 119 are 2, so one payload
  // byte is enough to tell which piece a report holds.
  for (int i = 0; i < 240; ++i) sound.push_back(i / 60 + 1);  // piece k holds the byte k+1
  std::vector<json> progress;
  const json result =
      callWithProgress("playVoiceRealTimeFlow", json::array({{{"index", 2}, {"data", sound}}}), progress);
  EXPECT_EQ(result["status"], 0);
  const auto reports = sent();
  // A piece sent again after the 5 would make a seventh report and shift the values checked below.
  ASSERT_EQ(reports.size(), 6u);  // start, four pieces, stop
  EXPECT_EQ(reports[0], proto::buildReport({14, 10, 1, 2})) << hexDump(reports[0]);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(reports[1 + k][2], 2);
    EXPECT_EQ(reports[1 + k][4], k + 1) << "piece " << k << " follows the one before it";
  }
  EXPECT_EQ(reports[5], proto::buildReport({14, 10, 0, 2})) << hexDump(reports[5]);
  EXPECT_EQ(steps(progress, "rtStatus"), (std::vector<std::string>{"rtStart", "rtDone"}));
}

TEST_F(VoiceOps, StreamPieceRefusedStopsTheStream) {
  // 180 bytes would be three pieces. The second is refused with 252, so the third must stay
  // unsent.
  scriptStream(*kb, {0, 252});
  std::vector<json> progress;
  const json result =
      callWithProgress("playVoiceRealTimeFlow", json::array({{{"index", 0}, {"data", wavFile(180)}}}), progress);
  // The stop that follows is answered with 0, but the result keeps the status of the refused
  // piece.
  EXPECT_EQ(result["status"], 252);
  EXPECT_EQ(sentCommands(), (std::vector<int>{10, 10, 10, 10}));  // start, two pieces, stop
  // A third byte of 0 marks the stop: the stream is closed on the keyboard even when it ends with
  // an error.
  EXPECT_EQ(sent().back()[2], 0);
  EXPECT_EQ(steps(progress, "rtStatus"), (std::vector<std::string>{"rtStart", "error:rtSend"}));
}

TEST_F(VoiceOps, VirtualKeyboardStreamBufferFillsWhenPiecesComeFasterThanItPlays) {
  ASSERT_EQ(call("playVoiceRealTime", json::array({{{"control", "Start"}, {"index", 1}}}))["status"], 0);
  std::vector<int> statuses;
  for (int k = 0; k < 10; ++k) {
    const json piece = call("playVoiceRealTime", json::array({{{"control", "TransmitDirect"}, {"index", 1}, {"data", wavFile(60)}}}));
    EXPECT_EQ(piece["index"], 1);
    statuses.push_back(piece["status"].get<int>());
  }
  // Almost empty at first, almost full as it fills, full (the piece dropped) once it holds four.
  EXPECT_EQ(statuses, (std::vector<int>{4, 0, 0, 3, 3, 3, 3, 5, 3, 5}));
  EXPECT_EQ(call("playVoiceRealTime", json::array({{{"control", 0}, {"index", 1}}}))["status"], 0);
  // The control may be given by name or number: 0 stops, and 2 is the "TransmitDirect" used in the
  // loop. Sent after the stop, it is rejected.
  EXPECT_EQ(call("playVoiceRealTime", json::array({{{"control", 2}, {"index", 1}}}))["statusText"], "指令被拒绝")
      << "no piece is taken once the stream stopped";
}

TEST_F(VoiceOps, VirtualKeyboardStreamEndsDoneThoughItsBufferFills) {
  std::vector<json> progress;
  const json result =
      callWithProgress("playVoiceRealTimeFlow", json::array({{{"index", 1}, {"data", wavFile(60 * 12)}}}), progress);
  // 720 bytes are twelve pieces, more than the buffer takes at this pace. Dropped pieces neither
  // end the stream nor change its result.
  EXPECT_EQ(result["status"], 0);
  EXPECT_EQ(sent().size(), 14u) << "start, 12 pieces, stop";
  EXPECT_EQ(steps(progress, "rtStatus").back(), "rtDone");
}

TEST_F(VoiceOps, KeyMappingsAreWrittenListedAndDeleted) {
  // 0x104 does not fit in one byte. Cut to eight bits it would become 4 and collide with the first
  // mapping.
  const json mappings[] = {{{"keyCode", 4}, {"volume", 80}, {"voiceNumber", 1}},
                           {{"keyCode", 0x2C}, {"volume", 100}, {"voiceNumber", 2}},
                           {{"keyCode", 0x104}, {"volume", 5}, {"voiceNumber", 15}}};
  for (const auto& m : mappings) EXPECT_EQ(call("writeKeyVoice", json::array({m}))["status"], 0) << m;
  EXPECT_EQ(call("refreshKeyVoiceMappings"), json::array({mappings[0], mappings[1], mappings[2]}));
  const json byKey = call("readKeyVoice", json::array({0x2C}));
  EXPECT_EQ(byKey["keyCode"], 0x2C);
  EXPECT_EQ(byKey["voiceNumber"], 2);

  // Action 3 is the number of "DeleteKeyMapping", used by name below. Deleting the same key a
  // second time finds nothing and answers 254.
  EXPECT_EQ(call("voiceSpaceManagement", json::array({{{"action", 3}, {"keyCode", 4}}}))["status"], 0);
  EXPECT_EQ(call("refreshKeyVoiceMappings"), json::array({mappings[1], mappings[2]}));
  const json missing = call("voiceSpaceManagement", json::array({{{"action", "DeleteKeyMapping"}, {"keyCode", 4}}}));
  EXPECT_EQ(missing["status"], 254);
  EXPECT_EQ(call("getVoiceParams")["currentKeyVoiceCount"], 2);
}

TEST_F(VoiceOps, ParametersAndPlaybackAnswerAsAKeyboardDoes) {
  EXPECT_EQ(call("getVoiceParams"), (json{{"trumpetCount", 1}, {"samplingDepth", 16}, {"samplingRate", 16000},
                                          {"maxKeyCount", 128}, {"currentKeyVoiceCount", 0}, {"maxVoiceIndex", 15},
                                          {"playDepth", 16}}));
  // Nothing is stored under number 3 yet, so the keyboard answers with a status text. The same
  // request succeeds once the upload below has filled that number.
  EXPECT_EQ(call("playVoice", json::array({{{"control", "Start"}, {"number", 3}}}))["statusText"], "无法找到对应的索引");
  call("updateVoiceFile", json::array({{{"number", 3}, {"fileName", "a"}, {"data", wavFile(50)}}}));
  kb->clearReceived();
  EXPECT_EQ(call("playVoice", json::array({{{"control", "Start"}, {"number", 3}}}))["status"], 0);
  EXPECT_EQ(call("playVoice", json::array({{{"control", 2}, {"volume", 80}}}))["status"], 0);
  // With control 2 the fourth byte carries the volume, where the start request before it carries
  // the voice number.
  EXPECT_EQ(sent()[1], proto::buildReport({14, 11, 2, 80})) << hexDump(sent()[1]);
}

TEST_F(VoiceOps, FileBytesAreAListOrBase64AndAnythingElseIsRefusedBeforeSending) {
  // The two accepted forms stand for the same bytes: "AQL/" decodes to 1, 2, 255. The refused ones
  // are a value above one byte, a character outside the Base64 alphabet, and a plain number.
  const struct {
    json data;
    bool accepted;
  } cases[] = {
      {json::array({1, 2, 255}), true},
      {"AQL/", true},
      {json::array({256}), false},
      {"a*b", false},
      {5, false},
  };
  for (const auto& c : cases) {
    kb->clearReceived();
    const json args = json::array({{{"offset", 0}, {"data", c.data}}});
    if (c.accepted) {
      call("sendVoiceFile", args);
      ASSERT_EQ(sent().size(), 1u) << c.data;
      // Bytes 2 to 5 are the offset 0 and the data follows from byte 6, so both forms must give
      // this identical report.
      EXPECT_EQ(sent()[0], proto::buildReport({14, 4, 0, 0, 0, 0, 1, 2, 255})) << c.data << ": " << hexDump(sent()[0]);
    } else {
      EXPECT_NE(failure("sendVoiceFile", args).find("Invalid arguments for sendVoiceFile"), std::string::npos) << c.data;
      EXPECT_TRUE(sent().empty()) << c.data;
    }
  }
  // Base64 with padding, as a file's first bytes.
  kb->clearReceived();
  // Eight characters with two of padding decode to four bytes, and the padding must add nothing to
  // the report.
  call("sendVoiceFile", json::array({{{"offset", 0}, {"data", "UklGRg=="}}}));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0], proto::buildReport({14, 4, 0, 0, 0, 0, 'R', 'I', 'F', 'F'})) << hexDump(sent()[0]);
}

TEST_F(VoiceOps, ListSkipsUnnamedNumbersAndReadsThatFail) {
  // Four numbers: 0 named, 1 never answered, 2 without a name (all 255), 3 named.
  kb->setGroupHandler(kVoice, [](sim::VirtualKeyboard&, const proto::Report& request) {
    proto::Report reply{};
    reply[0] = request[0];
    reply[1] = request[1];
    if (request[1] == 1) {
      // The parameters reply: 0x80, 0x3E is 16000 lowest byte first, and the 3 in byte 10 is the
      // highest voice number, which makes the list read numbers 0 to 3.
      reply[2] = 1, reply[3] = 16, reply[4] = 0x80, reply[5] = 0x3E, reply[10] = 3;
    } else if (request[1] == 6) {
      const int n = request[2];
      // An empty list sends no reply at all, so this read ends in a timeout.
      if (n == 1) return std::vector<proto::Report>{};
      reply[3] = static_cast<std::uint8_t>(n);
      reply[4] = 100;
      // The name field is 36 bytes from byte 8. Filled with 255 it counts as unnamed; otherwise it
      // is zeroed and gets one letter, 'a' for number 0 and 'd' for number 3.
      std::fill_n(reply.begin() + 8, 36, n == 2 ? 0xFF : 0);
      if (n != 2) reply[8] = static_cast<std::uint8_t>('a' + n);
    }
    return std::vector<proto::Report>{reply};
  });
  const json list = call("refreshVoiceList");
  ASSERT_EQ(list.size(), 2u) << list;
  EXPECT_EQ(list[0]["number"], 0);
  EXPECT_EQ(list[0]["fileName"], "a");
  EXPECT_EQ(list[1]["number"], 3);
  EXPECT_EQ(list[1]["fileName"], "d");
  EXPECT_EQ(list[1]["size"], 100);
  // The failed read costs its own entry and leaves a log line, while the refresh goes on to the
  // numbers after it.
  EXPECT_TRUE(logged("Voice info read 1 failed: timeout"));
}

TEST_F(VoiceOps, SilentKeyboardFailsTheMappingRefreshAndEmptiesTheList) {
  call("writeKeyVoice", json::array({{{"keyCode", 4}, {"volume", 80}, {"voiceNumber", 1}}}));
  // The list has to hold an entry first, or its being empty at the end would prove nothing.
  ASSERT_EQ(call("refreshKeyVoiceMappings").size(), 1u);
  kb->setSilent(true);
  // Unlike the voice list, which skips a read that times out, this refresh fails as a whole. The
  // mappings from the earlier refresh are dropped too, so no outdated entry remains to be shown.
  EXPECT_EQ(failureOf(sdk->call("refreshKeyVoiceMappings", json::array())), "timeout");
  EXPECT_TRUE(sdk->voiceController.keyVoiceMappings().empty());
}

}  // namespace
}  // namespace quorvex::testing
