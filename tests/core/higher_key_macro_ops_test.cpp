// Advanced-key and macro operations by name, against a virtual keyboard: what goes on the wire
// and what comes back.
#include <string>
#include <vector>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "ops_fixture.h"
#include "sim/firmware.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;

// Runs operations by name with JSON arguments against the fixture's virtual keyboard kb. call()
// gives the operation's result, failure() the text of the error it raised, and sentOfGroup() the
// reports kb received whose first byte is that group.
class HigherKeyMacroOps : public OpsFixture {
 protected:
  HigherKeyMacroOps() : OpsFixture("magnetic-wired") {}
};

TEST_F(HigherKeyMacroOps, EveryAdvancedFunctionReadsBackAsWritten) {
  struct Case {
    const char* op;
    json data;
    json readBack;  // the `data` member of the read
  };
  const Case cases[] = {
      {"setHigherKeyDKS", {{"kcs", {4, 5, 6, 7}}, {"trps", {1, 24, 32, 128}}, {"dbs", {1.5, 3.0}}},
       {{"kcs", {4, 5, 6, 7}}, {"trps", {1, 24, 32, 128}}, {"dbs", {1.5, 3.0}}}},
      // Depths go out in millimetres and come back in thousandths.
      {"setHigherKeyMPT", {{"kcs", {4, 5, 6}}, {"dbs", {0.5, 1.0, 1.5}}},
       {{"kcs", {4, 5, 6}}, {"dbs", {500, 1000, 1500}}}},
      {"setHigherKeyMT", {{"kcs", {4, 225}}, {"time", 300}}, {{"kcs", {4, 225}}, {"time", 300}}},
      {"setHigherKeyTGL", {{"kcs", 44}, {"time", 200}}, {{"kcs", 44}, {"time", 200}}},
      {"setHigherKeyEND", {{"kcs", {4, 5}}, {"delay", 1000}}, {{"kcs", {4, 5}}, {"delay", 1000}}},
  };
  // Counts up with the table, so the order of the cases matters: DKS is mode 1, MPT 2, MT 3, TGL 4
  // and END 5. A case inserted in the middle would shift the modes expected after it.
  int mode = 1;
  for (const auto& c : cases) {
    const json written = call(c.op, json::array({{{"row", 2}, {"col", 5}, {"data", c.data}}}));
    EXPECT_EQ(written["mode"], mode) << c.op << " " << written;
    EXPECT_EQ(written["data"], c.readBack) << c.op << " reply " << written;
    // All cases use the key at row 2, column 5, so a correct read also shows that the new function
    // fully replaced the one before it.
    const json read = call("getHigherKey", json::array({{{"row", 2}, {"col", 5}}}));
    EXPECT_EQ(read, (json{{"row", 2}, {"col", 5}, {"mode", mode}, {"data", c.readBack}})) << c.op;
    ++mode;
  }
}

TEST_F(HigherKeyMacroOps, ClearingSendsTheHeadAloneAndReadsAsNone) {
  call("setHigherKeyTGL", json::array({{{"row", 1}, {"col", 2}, {"data", {{"kcs", 44}, {"time", 200}}}}}));
  // Drops the setup write, so that the count below covers the clearing report alone.
  kb->clearReceived();
  const json cleared = call("setHigherKeyNONE", json::array({{{"row", 1}, {"col", 2}, {"data", {{"kcs", 9}}}}}));
  EXPECT_EQ(cleared, (json{{"row", 1}, {"col", 2}, {"mode", 0}}));
  ASSERT_EQ(kb->received().size(), 1u);
  // Bytes are group, command, row, column and mode 0. The key code 9 passed in data must not reach
  // the wire.
  EXPECT_EQ(kb->received()[0], proto::buildReport({6, 2, 1, 2, 0})) << hexDump(kb->received()[0]);
  EXPECT_EQ(call("getHigherKey", json::array({{{"row", 1}, {"col", 2}}}))["mode"], 0);
  // A position never written reads as NONE too.
  EXPECT_EQ(call("getHigherKey", json::array({{{"row", 4}, {"col", 9}}})), (json{{"row", 4}, {"col", 9}, {"mode", 0}}));
}

TEST_F(HigherKeyMacroOps, SocdWritesEachKeyInItsOwnExchange) {
  // Key A is at row 2, column 1 and its partner B at column 3. B's record is the mirror image: its
  // partner is column 1, the key codes swap from {4, 7} to {7, 4}, and "PriorityB", 2 for A,
  // becomes 1 because the sides have changed places.
  const json args = {{"row", 2}, {"col", 1}, {"row2", 2}, {"col2", 3}, {"kcs", {4, 7}}, {"delay", 5},
                     {"socdMode", "PriorityB"}};
  const json pair = call("setHigherKeySOCD", json::array({args}));
  ASSERT_TRUE(pair.is_array()) << pair;
  EXPECT_EQ(pair[0]["data"], (json{{"row2", 2}, {"col2", 3}, {"kcs", {4, 7}}, {"delay", 5}, {"socdMode", 2}}));
  EXPECT_EQ(pair[1]["data"], (json{{"row2", 2}, {"col2", 1}, {"kcs", {7, 4}}, {"delay", 5}, {"socdMode", 1}}));
  const auto sent = sentOfGroup(6);
  ASSERT_EQ(sent.size(), 2u);
  // After the head and mode 6 come the partner's row and column, then both key codes and the delay
  // as 16-bit values, low byte first, and the SOCD mode last.
  EXPECT_EQ(sent[0], proto::buildReport({6, 2, 2, 1, 6, 2, 3, 4, 0, 7, 0, 5, 0, 2})) << hexDump(sent[0]);
  EXPECT_EQ(sent[1], proto::buildReport({6, 2, 2, 3, 6, 2, 1, 7, 0, 4, 0, 5, 0, 1})) << hexDump(sent[1]);
  // The partner reads back its own view.
  const json b = call("getHigherKey", json::array({{{"row", 2}, {"col", 3}}}));
  EXPECT_EQ(b["data"]["socdMode"], 1) << b;
  EXPECT_EQ(b["data"]["col2"], 1) << b;
}

TEST_F(HigherKeyMacroOps, SocdReturnsItsFailureAndSkipsKeyBAfterKeyAFailed) {
  kb->setSilent(true);
  const json args = {{"row", 2}, {"col", 1}, {"row2", 2}, {"col2", 3}, {"kcs", {4, 7}}, {"delay", 5}, {"socdMode", 0}};
  const json outcome = call("setHigherKeySOCD", json::array({args}));
  // The timeout comes back as an ordinary result with an error member; call() does not fail here.
  EXPECT_EQ(outcome, (json{{"error", "timeout"}}));
  // Row and column combine into one number: key A is 2 * 256 + 1 = 513, while key B would be 515.
  // The loop accepts repeated attempts at key A and leaves their number open.
  for (const auto& r : sentOfGroup(6)) EXPECT_EQ(r[2] * 256 + r[3], 2 * 256 + 1) << "key B written: " << hexDump(r);
}

TEST_F(HigherKeyMacroOps, RsSendsBothReportsAsOneRequestAndReturnsKeyAsReply) {
  const json args = {{"row", 3}, {"col", 4}, {"data", {{"row2", 3}, {"col2", 6}, {"kcs", {4, 7}}, {"delay", 0}}}};
  // Unlike SOCD, which returns a pair, this yields one object, the reply for the key at column 4.
  // The partner at column 6 is still written, with the key codes swapped, as the second report and
  // the read further down show.
  const json first = call("setHigherKeyRS", json::array({args}));
  EXPECT_EQ(first, (json{{"row", 3}, {"col", 4}, {"mode", 7},
                         {"data", {{"row2", 3}, {"col2", 6}, {"kcs", {4, 7}}, {"delay", 0}}}}));
  const auto sent = sentOfGroup(6);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], proto::buildReport({6, 2, 3, 4, 7, 3, 6, 4, 0, 7, 0, 0, 0})) << hexDump(sent[0]);
  EXPECT_EQ(sent[1], proto::buildReport({6, 2, 3, 6, 7, 3, 4, 7, 0, 4, 0, 0, 0})) << hexDump(sent[1]);
  const json b = call("getHigherKey", json::array({{{"row", 3}, {"col", 6}}}));
  EXPECT_EQ(b["data"]["kcs"], json({7, 4})) << b;
}

TEST_F(HigherKeyMacroOps, BindingsAreKeptPerProfile) {
  // The test and the firmware share this state, so changing profile here takes effect on the next
  // request without anything being sent.
  auto common = std::make_shared<sim::CommonFirmwareState>();
  sim::installHigherKeyFirmware(*kb, common);  // a fresh store whose profile the test switches
  call("setHigherKeyTGL", json::array({{{"row", 1}, {"col", 1}, {"data", {{"kcs", 44}, {"time", 200}}}}}));
  const json key = json::array({{{"row", 1}, {"col", 1}}});
  common->profile = 1;
  // Mode 0 because profile 1 has no binding for this key. Returning to profile 0 must bring back
  // mode 4, the TGL written at the start.
  EXPECT_EQ(call("getHigherKey", key)["mode"], 0);
  common->profile = 0;
  EXPECT_EQ(call("getHigherKey", key)["mode"], 4);
}

TEST_F(HigherKeyMacroOps, BadAdvancedKeyArgumentsFailNamingTheOperation) {
  const std::string shortList =
      failure("setHigherKeyDKS", json::array({{{"row", 1}, {"col", 1}, {"data", {{"kcs", {4}}}}}}));
  EXPECT_TRUE(shortList.starts_with("Invalid arguments for setHigherKeyDKS: ")) << shortList;
  EXPECT_NE(shortList.find("field data.kcs must list 4 values"), std::string::npos) << shortList;
  const std::string missing = failure("getHigherKey", json::array({{{"row", 1}}}));
  EXPECT_TRUE(missing.starts_with("Invalid arguments for getHigherKey: ")) << missing;
  EXPECT_NE(missing.find("has no field col"), std::string::npos) << missing;
  // Arguments are checked before any traffic, so neither bad call may have sent a report.
  EXPECT_TRUE(sentOfGroup(6).empty());
}

// Makes events that all differ: status alternates starting with 1, while delay and key code rise
// by one. events(2, 30) gives delays 10 and 11 for keys 30 and 31, so a misplaced event shows up
// in a comparison.
json events(int count, int firstKey) {
  json list = json::array();
  for (int i = 0; i < count; ++i) list.push_back({{"status", i % 2 ? 0 : 1}, {"delay", 10 + i}, {"keyCode", firstKey + i}});
  return list;
}

// A page has room for 15 events, so 31 events split into 15, 15 and 1.
TEST_F(HigherKeyMacroOps, MacroOfThirtyOneEventsTravelsInThreePages) {
  std::vector<json> progress;
  const json written = callWithProgress(
      "setMacroAllData", json::array({{{"macroId", 2}, {"mode", 1}, {"repNum", 3}, {"actions", events(31, 4)}}}),
      progress);
  EXPECT_EQ(written, (json{{"macroId", 2}, {"valid", true}, {"actNum", 31}, {"repNum", 3}, {"mode", 1}}));
  const auto sent = sentOfGroup(7);
  ASSERT_EQ(sent.size(), 4u);
  // The mode record goes first: macro 2, valid flag 1, then 31 events and 3 repeats as low and
  // high byte, and mode 1.
  EXPECT_EQ(sent[0], proto::buildReport({7, 2, 2, 1, 31, 0, 3, 0, 1})) << hexDump(sent[0]);
  for (int page = 0; page < 3; ++page) EXPECT_EQ(sent[1 + page][3], page) << hexDump(sent[1 + page]);
  // Four head bytes and four bytes per event put the last page's single event in bytes 4 to 7, so
  // the rest, up to byte 63, must be zero.
  for (std::size_t i = 8; i < 64; ++i) EXPECT_EQ(sent[3][i], 0) << "byte " << i << " of " << hexDump(sent[3]);
  ASSERT_EQ(progress.size(), 3u);
  // Progress advances once per page and leaves out the mode record: one page of three is reported
  // as 33 percent.
  EXPECT_EQ(progress[2], (json{{"current", 3}, {"total", 3}, {"percentage", 100}, {"step", "write"}}));
  EXPECT_EQ(progress[0]["percentage"], 33);

  kb->clearReceived();
  progress.clear();
  const json all = callWithProgress("getMacroAllData", json::array(), progress);
  ASSERT_EQ(all["macroData"].size(), 16u);
  EXPECT_EQ(all["currentMacroNum"], 31);
  const json& macro = all["macroData"][2];
  EXPECT_EQ(macro["name"], "Macro2");
  // Whole pages come back, 3 * 15 = 45 slots, so the 14 unused ones appear as zero events.
  ASSERT_EQ(macro["data"].size(), 45u);
  for (int i = 0; i < 31; ++i) EXPECT_EQ(macro["data"][i], events(31, 4)[i]) << "event " << i;
  for (int i = 31; i < 45; ++i) EXPECT_EQ(macro["data"][i], (json{{"status", 0}, {"delay", 0}, {"keyCode", 0}}));
  EXPECT_TRUE(all["macroData"][0]["data"].empty());
  // Macros whose mode record shows no events cost no page reads, which keeps the total at 19
  // requests.
  EXPECT_EQ(sentOfGroup(7).size(), 16u + 3u);  // 16 mode records, then macro 2's pages
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[2]["step"], "read");
}

TEST_F(HigherKeyMacroOps, EmptyMacroWritesTheModeRecordAlone) {
  std::vector<json> progress;
  const json written = callWithProgress(
      "setMacroAllData", json::array({{{"macroId", 0}, {"mode", 4}, {"repNum", 7}, {"actions", json::array()}}}),
      progress);
  // Mode 4 overrides the 7 passed in; the report carries the count as 0xFF, 0xFF.
  EXPECT_EQ(written["repNum"], 65535);  // held modes repeat while held
  const auto sent = sentOfGroup(7);
  // With no actions there is no page to send and no progress to report, yet the valid flag in the
  // record is still 1.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], proto::buildReport({7, 2, 0, 1, 0, 0, 0xFF, 0xFF, 4})) << hexDump(sent[0]);
  EXPECT_TRUE(progress.empty());
  const json mode = call("getMacroMode", json::array({0}));
  EXPECT_EQ(mode, (json{{"macroId", 0}, {"valid", true}, {"actNum", 0}, {"repNum", 65535}, {"mode", 4}}));
}

TEST_F(HigherKeyMacroOps, MacroPagesAndModesByTheSingleOperations) {
  const json mode = call("setMacroMode", json::array({{{"macroId", 5}, {"mode", 2}, {"actNum", 2}, {"repNum", 9}, {"valid", 1}}}));
  EXPECT_EQ(mode, (json{{"macroId", 5}, {"valid", true}, {"actNum", 2}, {"repNum", 9}, {"mode", 2}}));
  const json page = call("setMacroData", json::array({{{"macroId", 5}, {"offset", 0}, {"actions", events(2, 30)}}}));
  // The reply describes the full page of 15 slots although two events were passed, so it can be
  // compared directly with the later read.
  ASSERT_EQ(page["macros"].size(), 15u) << page;
  const json read = call("getMacroData", json::array({{{"macroId", 5}, {"offset", 0}}}));
  EXPECT_EQ(read, page);
  EXPECT_EQ(read["macros"][1], (json{{"status", 0}, {"delay", 11}, {"keyCode", 31}}));
  // The macro can be named by an object with macroId, as here, or by a bare number as in the
  // empty-macro test.
  EXPECT_EQ(call("getMacroMode", json::array({{{"macroId", 5}}})), mode);
}

TEST_F(HigherKeyMacroOps, EventWordRefusalsFailTheWriteBeforeThePageIsSent) {
  // Both values are the first ones past their limits: 32767 is the largest delay and 65535 the
  // largest key code.
  const std::pair<json, std::string> cases[] = {
      {{{"status", 1}, {"delay", 32768}, {"keyCode", 4}}, "Delay 超过最大值 32767"},
      {{{"status", 1}, {"delay", 10}, {"keyCode", 65536}}, "Keycode 超过最大值 0xFFFF"},
  };
  for (const auto& [event, text] : cases) {
    kb->clearReceived();
    const json page = {{"macroId", 1}, {"offset", 0}, {"actions", json::array({event})}};
    EXPECT_EQ(failure("setMacroData", json::array({page})), text);
    EXPECT_TRUE(sentOfGroup(7).empty());
  }
  // In a whole-macro write the mode record and the other pages still go out.
  kb->clearReceived();
  json actions = events(20, 4);
  // Event 17 belongs to the second page, which holds events 15 to 29. The first page is still
  // valid, so the mode record (command 2) and page 0 (command 4) go out and the refused page does
  // not.
  actions[17]["delay"] = 40000;
  const json macro = {{"macroId", 1}, {"actions", actions}};
  EXPECT_EQ(failure("setMacroAllData", json::array({macro})), "Delay 超过最大值 32767");
  const auto sent = sentOfGroup(7);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][1], 2) << hexDump(sent[0]);
  EXPECT_EQ(sent[1][1], 4) << hexDump(sent[1]);
  EXPECT_EQ(sent[1][3], 0) << hexDump(sent[1]);
}

TEST_F(HigherKeyMacroOps, MacroReadOfAKeyboardThatDoesNotAnswerFails) {
  kb->setSilent(true);
  // A silent keyboard must make the whole read fail; an empty macro list would look like a
  // keyboard with no macros.
  EXPECT_EQ(failure("getMacroAllData", json::array({4})), "timeout");
}

}  // namespace
}  // namespace quorvex::testing
