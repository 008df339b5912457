// The LayoutAndKey (3) and Performance (4) facade operations, called by name through
// DeviceSdk::call against virtual keyboards: what each returns, what it writes on the wire, and
// that writes read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/protocol/codecs.h"
#include "device/protocol/key_protocol.h"
#include "device/sdk/operations/key_operations.h"
#include "link_fixture.h"
#include "sim/keyboard_model.h"
#include "sim/performance_state.h"
#include "byte_dump.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;

// Each test connects a virtual keyboard first, calls operations with a single record and checks
// the JSON answer against the simulator's own tables or against literal values. Tests of the wire
// format clear the keyboard's list of received reports just before the call, so that index 0 is
// the report under test. Writes are checked twice, by the answer to the write and by a separate
// read, often with a neighbouring key, layer or profile that must stay unchanged. Keycodes and
// performance records depend on the selected profile, and keycodes also on the OS mode, so the
// order of calls within a test matters.
constexpr std::uint16_t kEsc = 0x29;
// Shares its low byte with kLAlt; only the high byte tells the two apart, so a keycode cut to 8
// bits would go unnoticed without it.
constexpr std::uint16_t kMute = 0x20E2;
constexpr std::uint16_t kLGui = 0xE3;
constexpr std::uint16_t kLAlt = 0xE2;

// A whole record as the performance store sends it (with a field the keyboard does not take).
json performanceRecord(int row, int col) {
  // The depths differ from one another, so two swapped fields would show. 1.005 is a rounding
  // probe: as a double, its product with 1000 lies just below 1005, and cutting it off would send
  // 1004.
  return {{"row", row},          {"col", col},           {"mode", 1},
          {"normalPress", 1.005}, {"rtFirstTouch", 0.35}, {"rtPress", 0.123},
          {"rtRelease", 0.001},  {"pressDeadStroke", 0.2}, {"releaseDeadStroke", 0.15},
          {"axis", 2},           {"calibrate", 0},        {"axisV2Id", 301},
          {"axisRangeMax", 3500}, {"axisCoefficient", 77}, {"keyValue", 4}};
}

// Adds a one-record call that expects success, and helpers that derive expected answers from the
// simulated model. Tests that expect an error go to sdk->call and failureOf directly, since call
// passes the result to run.
class KeyPerformanceOps : public LinkFixture {
 protected:
  json call(const std::string& name, json record) { return run(sdk->call(name, json::array({std::move(record)}))); }

  // The style records the model's geometry decodes to, for a row.
  static json modelStyleRow(const std::string& model, int row) {
    // Expected styles pass through the same decodeKeyStyle the protocol code offers, so this
    // comparison shows that the right words arrive in the right order. The decoding itself is
    // pinned by the literal JSON records in the tests.
    json list = json::array();
    for (std::uint16_t word : sim::findModel(model)->geometry[row]) {
      list.push_back(proto::toJson(proto::keyProtocol::decodeKeyStyle(word)));
    }
    return list;
  }

  static json defaults(const std::string& model, int system, int layer, int row) {
    // The indices run system, layer, row, with system 0 for Windows and 1 for Mac. The model name
    // must be a known one, because the lookup result is dereferenced at once.
    const auto& codes = sim::findModel(model)->defaultKeycodes[system][layer][row];
    return json(std::vector<std::uint16_t>(codes.begin(), codes.end()));
  }
};

// --- LayoutAndKey ---------------------------------------------------------------------------

TEST_F(KeyPerformanceOps, KeyLayoutStyleOfEveryRowIsTheModelsGeometry) {
  connect("magnetic-wired");
  for (int row = 0; row < 6; ++row) {
    const json style = call("getKeyLayoutStyle", {{"row", row}});
    // A row has 21 entries however many keys it holds, so an index into the list is the key's
    // column.
    ASSERT_EQ(style["keyLayoutStyle"].size(), 21u) << "row " << row;
    EXPECT_EQ(style["keyLayoutStyle"], modelStyleRow("magnetic-wired", row)) << "row " << row;
  }
  const json row1 = call("getKeyLayoutStyle", {{"row", 1}});
  EXPECT_EQ(row1["keyLayoutStyle"][0], json::parse(R"({"row":1.25,"col":0.0,"ratio":1,"type":"key"})"))
      << "the grave key starts row 1, 1.25 units down";
}

TEST_F(KeyPerformanceOps, TriModelStyleHasAKnobAndAnIsoEnter) {
  connect("tri-mode");
  const json row0 = call("getKeyLayoutStyle", {{"row", 0}})["keyLayoutStyle"];
  EXPECT_EQ(row0[14], json::parse(R"({"row":0.0,"col":15.0,"ratio":12,"type":"knob"})")) << row0.dump();
  // An empty position still has type "key"; ratio 0 is what marks it as empty.
  EXPECT_EQ(row0[15], json::parse(R"({"row":0.0,"col":0.0,"ratio":0,"type":"key"})")) << "no key after the knob";
  const json row2 = call("getKeyLayoutStyle", {{"row", 2}})["keyLayoutStyle"];
  EXPECT_EQ(row2[13], json::parse(R"({"row":2.25,"col":13.5,"ratio":11,"type":"key"})")) << row2.dump();
}

TEST_F(KeyPerformanceOps, ScreenModelHasAnEmptyRowZeroAndAScreen) {
  connect("screen");
  const json row0 = call("getKeyLayoutStyle", {{"row", 0}})["keyLayoutStyle"];
  ASSERT_EQ(row0.size(), 21u);
  // Even a row without keys is answered in full length, with ratio 0 throughout.
  for (const json& key : row0) EXPECT_EQ(key["ratio"], 0) << row0.dump();
  const json row1 = call("getKeyLayoutStyle", {{"row", 1}})["keyLayoutStyle"];
  EXPECT_EQ(row1[15], json::parse(R"({"row":1.0,"col":16.25,"ratio":15,"type":"screen"})")) << row1.dump();
  const json keys = call("getKeyLayout", {{"layer", 0}, {"row", 0}});
  EXPECT_EQ(keys["keyboardLayout"], json(std::vector<int>(21, 0))) << "positions without a key carry keycode 0";
}

TEST_F(KeyPerformanceOps, KeyLayoutOfEveryLayerAndRowIsTheFactoryLayoutAtFirst) {
  connect("tri-mode");
  for (int layer = 0; layer < 4; ++layer) {
    for (int row = 0; row < 6; ++row) {
      const json keys = call("getKeyLayout", {{"layer", layer}, {"row", row}});
      EXPECT_EQ(keys["layer"], layer);
      EXPECT_EQ(keys["row"], row);
      // System 0 is expected because the test never changes the OS mode, so a fresh keyboard has
      // to start with the Windows keycodes.
      EXPECT_EQ(keys["keyboardLayout"], defaults("tri-mode", 0, layer, row)) << "layer " << layer << " row " << row;
    }
  }
  const json knob = call("getKeyCode", {{"layer", 0}, {"row", 0}, {"col", 14}});
  EXPECT_EQ(knob["keycode"], kMute) << "the knob presses Mute";
}

TEST_F(KeyPerformanceOps, SetKeyCodeIsStoredOnItsLayerOnly) {
  sim::VirtualKeyboard& kb = connect("magnetic-wired");
  kb.clearReceived();
  const json reply = call("setKeyCode", {{"layer", 1}, {"row", 2}, {"col", 3}, {"keycode", 0x1152}});
  EXPECT_EQ(reply, json::parse(R"({"layer":1,"row":2,"col":3,"keycode":4434})"));
  ASSERT_EQ(kb.received().size(), 1u);
  // After group 3 and function 4 come layer, row and column, then the keycode with its low byte
  // first: 0x1152 goes out as 52 11 and is 4434 in the JSON answer.
  const proto::Report expected = proto::buildReport({3, 4, 1, 2, 3, 0x52, 0x11});
  EXPECT_EQ(kb.received()[0], expected) << "\n  actual:   " << hexDump(kb.received()[0])
                                        << "\n  expected: " << hexDump(expected);

  EXPECT_EQ(call("getKeyCode", {{"layer", 1}, {"row", 2}, {"col", 3}})["keycode"], 0x1152);
  // The single-key read and the row read must agree on the new keycode, as they are separate
  // requests.
  EXPECT_EQ(call("getKeyLayout", {{"layer", 1}, {"row", 2}})["keyboardLayout"][3], 0x1152);
  EXPECT_EQ(call("getKeyCode", {{"layer", 0}, {"row", 2}, {"col", 3}})["keycode"], defaults("magnetic-wired", 0, 0, 2)[3])
      << "layer 0 keeps its keycode";
  EXPECT_EQ(call("getDefaultKeyLayout", {{"system", 0}, {"fn", 1}, {"row", 2}})["keyCodes"],
            defaults("magnetic-wired", 0, 1, 2))
      << "the factory keycodes do not change";
}

TEST_F(KeyPerformanceOps, SetKeyCodeWhereNoKeyIsAnswersKeycodeZero) {
  connect("magnetic-wired");
  // Row 0 of the full-size board has 16 keys: columns 16-20 are empty.
  const json reply = call("setKeyCode", {{"layer", 0}, {"row", 0}, {"col", 18}, {"keycode", 4}});
  // The answer tells what was stored, not what was sent: keycode 4 went out and 0 comes back
  // without an error. A caller has to compare the two to notice it.
  EXPECT_EQ(reply["keycode"], 0);
  EXPECT_EQ(call("getKeyCode", {{"layer", 0}, {"row", 0}, {"col", 18}})["keycode"], 0);
}

TEST_F(KeyPerformanceOps, SetKeyLayoutWritesTheRowAndAnswersIt) {
  sim::VirtualKeyboard& kb = connect("magnetic-wired");
  // 30 keycodes of two bytes after a four-byte header fill the 64-byte report exactly, so the list
  // sent is longer than the 21 columns answered.
  std::vector<int> codes(30, 0);
  for (int c = 0; c < 16; ++c) codes[c] = 0xF500 + c;  // row 0 holds 16 keys
  codes[20] = 0x04;                                      // column 20 has no key
  kb.clearReceived();
  const json reply = call("setKeyLayout", {{"layer", 2}, {"row", 0}, {"keycodes", codes}});
  ASSERT_EQ(kb.received().size(), 1u);
  EXPECT_EQ(kb.received()[0][2], 2);
  EXPECT_EQ(kb.received()[0][3], 0);
  // Column 0 begins at byte 4, low byte first, so 0xF500 appears as 00 and then F5.
  EXPECT_EQ(kb.received()[0][4], 0x00);
  EXPECT_EQ(kb.received()[0][5], 0xF5) << hexDump(kb.received()[0]);

  // The expected row is cut to 21 columns, and column 20 turns to 0 because a keycode is not kept
  // where there is no key.
  std::vector<int> stored(codes.begin(), codes.begin() + 21);
  stored[20] = 0;
  EXPECT_EQ(reply["layer"], 2);
  EXPECT_EQ(reply["keyboardLayout"], json(stored));
  EXPECT_EQ(call("getKeyLayout", {{"layer", 2}, {"row", 0}})["keyboardLayout"], json(stored));
  EXPECT_EQ(call("getKeyCode", {{"layer", 2}, {"row", 0}, {"col", 7}})["keycode"], 0xF507);
}

TEST_F(KeyPerformanceOps, DefaultKeyLayoutPerSystemAndLayer) {
  sim::VirtualKeyboard& kb = connect("magnetic-wired");
  kb.clearReceived();
  const json mac = call("getDefaultKeyLayout", {{"system", 1}, {"fn", 2}, {"row", 4}});
  // System and layer share one byte, with the system in the high half: system 1 and layer 2 give
  // 0x12.
  EXPECT_EQ(kb.received().at(0), proto::buildReport({3, 6, 0x12, 4})) << hexDump(kb.received().at(0));
  EXPECT_EQ(mac["system"], 1);
  EXPECT_EQ(mac["fn"], 2);
  EXPECT_EQ(mac["row"], 4);
  EXPECT_EQ(mac["keyCodes"], defaults("magnetic-wired", 1, 2, 4));

  // The system may be given by name as well as by number; "WIN" stands for 0 and "MAC" for 1.
  const json winRow5 = call("getDefaultKeyLayout", {{"system", "WIN"}, {"fn", 0}, {"row", 5}})["keyCodes"];
  const json macRow5 = call("getDefaultKeyLayout", {{"system", "MAC"}, {"fn", 0}, {"row", 5}})["keyCodes"];
  EXPECT_EQ(winRow5[1], kLGui);
  EXPECT_EQ(winRow5[2], kLAlt);
  EXPECT_EQ(macRow5[1], kLAlt) << "on a Mac, Alt and GUI change places";
  EXPECT_EQ(macRow5[2], kLGui);
  EXPECT_EQ(call("getDefaultKeyLayout", {{"system", 0}, {"fn", 0}, {"row", 0}})["keyCodes"][0], kEsc);
}

TEST_F(KeyPerformanceOps, KeycodesFollowTheOsModeAndProfileTheGlobalGroupSets) {
  connect("magnetic-wired");
  // This write goes to the Windows keycodes of the first profile, the state a new keyboard starts
  // in. The steps below leave that state and return to it to show that the value was kept, not
  // overwritten.
  call("setKeyCode", {{"layer", 0}, {"row", 2}, {"col", 1}, {"keycode", 0xF500}});
  run(sdk->call("setSystemType", json::array({"MAC"})));
  EXPECT_EQ(call("getKeyLayout", {{"layer", 0}, {"row", 5}})["keyboardLayout"], defaults("magnetic-wired", 1, 0, 5))
      << "the Mac keycodes";
  EXPECT_EQ(call("getKeyCode", {{"layer", 0}, {"row", 2}, {"col", 1}})["keycode"], defaults("magnetic-wired", 1, 0, 2)[1])
      << "a Windows write stays with Windows";
  run(sdk->call("setSystemType", json::array({"WIN"})));
  EXPECT_EQ(call("getKeyCode", {{"layer", 0}, {"row", 2}, {"col", 1}})["keycode"], 0xF500);

  // Windows mode and the first profile are active again here, so this record belongs to Config1
  // and must vanish from view under Config2.
  json record = performanceRecord(2, 1);
  call("setPerformance", record);
  run(sdk->call("setConfig", json::array({"Config2"})));
  EXPECT_EQ(call("getKeyCode", {{"layer", 0}, {"row", 2}, {"col", 1}})["keycode"], defaults("magnetic-wired", 0, 0, 2)[1])
      << "another profile has its own keycodes";
  // 1.2 is the factory actuation point, so the 1.005 written above has not leaked into this
  // profile.
  EXPECT_EQ(call("getPerformance", {{"row", 2}, {"col", 1}})["normalPress"], 1.2) << "and its own records";
  run(sdk->call("setConfig", json::array({"Config1"})));
  EXPECT_EQ(call("getPerformance", {{"row", 2}, {"col", 1}})["normalPress"], 1.005);
}

TEST_F(KeyPerformanceOps, KeyOperationsNameAMissingField) {
  connect("magnetic-wired");
  // The whole sentence is compared once, including the argument count from 1 and the expected
  // shape; the checks below look only for the part that differs.
  EXPECT_EQ(failureOf(sdk->call("getKeyCode", json::array({{{"layer", 0}, {"row", 1}}}))),
            "Invalid arguments for getKeyCode: argument 1 has no field col; expected ({layer, row, col})");
  EXPECT_NE(failureOf(sdk->call("getKeyLayoutStyle", json::array())).find("argument 1 missing"), std::string::npos);
  EXPECT_NE(failureOf(sdk->call("getKeyLayout", json::array({3}))).find("argument 1 is not a record"),
            std::string::npos);
  EXPECT_NE(failureOf(sdk->call("getDefaultKeyLayout", json::array({{{"system", "BSD"}, {"fn", 0}, {"row", 0}}})))
                .find("names no OsMode: \"BSD\""),
            std::string::npos);
  // A single number is not taken as a list of one keycode.
  EXPECT_NE(failureOf(sdk->call("setKeyLayout", json::array({{{"layer", 0}, {"row", 0}, {"keycodes", 4}}})))
                .find("field keycodes is not a list"),
            std::string::npos);
}

TEST_F(KeyPerformanceOps, SilentKeyboardFailsWithTimeout) {
  connect("magnetic-wired:silent=1");
  // One operation from each of the two groups is tried, and both must end with the bare word
  // timeout.
  EXPECT_EQ(failureOf(sdk->call("getKeyCode", json::array({{{"layer", 0}, {"row", 0}, {"col", 0}}}))), "timeout");
  EXPECT_EQ(failureOf(sdk->call("getRoute", json::array({{{"row", 0}}}))), "timeout");
}

TEST_F(KeyPerformanceOps, EveryOperationIsListed) {
  connect("magnetic-wired");
  for (const char* name : {"getKeyLayoutStyle", "getKeyLayout", "setKeyLayout", "getKeyCode", "setKeyCode",
                           "getDefaultKeyLayout", "getPerformance", "setPerformance", "getADCSample", "getRoute",
                           "getCalibrationStatus", "getKeyStatus"}) {
    const sdk::Operation* op = sdk->operations().find(name);
    // ASSERT is needed because op is dereferenced on the next line.
    ASSERT_NE(op, nullptr) << name;
    // The argument text is shown to callers in error messages, as in "expected ({layer, row,
    // col})", so it has to begin with the bracket.
    EXPECT_EQ(op->args.front(), '(') << name;
  }
}

// --- Performance ----------------------------------------------------------------------------

TEST_F(KeyPerformanceOps, PerformanceStartsWithPlausibleDefaults) {
  connect("magnetic-wired");
  const json p = call("getPerformance", {{"row", 3}, {"col", 1}});
  EXPECT_EQ(p, json::parse(R"({"mode":0,"normalPress":1.2,"normalRelease":0,"rtFirstTouch":0.5,"rtPress":0.3,
      "rtRelease":0.3,"pressDeadStroke":0.1,"releaseDeadStroke":0.1,"axis":0,"calibrate":1,"axisV2Id":0,
      "axisRangeMax":0,"axisCoefficient":0})"))
      << p.dump();
}

TEST_F(KeyPerformanceOps, SetPerformanceSendsThousandthsAndReadsBack) {
  sim::VirtualKeyboard& kb = connect("magnetic-wired");
  kb.clearReceived();
  const json stored = call("setPerformance", performanceRecord(2, 5));
  ASSERT_EQ(kb.received().size(), 1u);
  // Depths travel as 16-bit thousandths, low byte first, from byte 5: 1.005 is 1005 (ED 03), 0.35
  // is 350 (5E 01) and 0.123 is 123 (7B 00). Bytes 7 and 8 are normalRelease, which the record
  // lacks. Further on, 2D 01 is the axis id 301 and AC 0D the range 3500, both sent unscaled.
  const proto::Report expected = proto::buildReport({4, 2, 2, 5, 1, 0xED, 0x03, 0x00, 0x00, 0x5E, 0x01, 0x7B, 0x00,
                                                     0x01, 0x00, 0xC8, 0x00, 0x96, 0x00, 2, 0, 0x2D, 0x01, 0xAC,
                                                     0x0D, 77, 0});
  EXPECT_EQ(kb.received()[0], expected) << "\n  actual:   " << hexDump(kb.received()[0])
                                        << "\n  expected: " << hexDump(expected);

  // The record sent calibrate 0 and gets 1 back, so that field can't be used to confirm a write.
  // The extra keyValue does not return either.
  const json expectedRecord = json::parse(R"({"mode":1,"normalPress":1.005,"normalRelease":0,"rtFirstTouch":0.35,
      "rtPress":0.123,"rtRelease":0.001,"pressDeadStroke":0.2,"releaseDeadStroke":0.15,"axis":2,"calibrate":1,
      "axisV2Id":301,"axisRangeMax":3500,"axisCoefficient":77})");
  EXPECT_EQ(stored, expectedRecord) << "the reply is the stored record; calibrate is the key's state\n"
                                    << stored.dump();
  EXPECT_EQ(call("getPerformance", {{"row", 2}, {"col", 5}}), expectedRecord);
  EXPECT_EQ(call("getPerformance", {{"row", 2}, {"col", 6}})["normalPress"], 1.2) << "the neighbour is untouched";
}

TEST_F(KeyPerformanceOps, SetPerformanceSendsMissingOptionalFieldsAsZero) {
  sim::VirtualKeyboard& kb = connect("magnetic-wired");
  // Leaves out normalRelease, axis, calibrate and the two axis measures, and gives axisV2Id as
  // null, which must count as missing and not as a wrong type.
  const json record = {{"row", 1},          {"col", 1},         {"mode", 0},          {"normalPress", 2},
                       {"rtFirstTouch", 0.5}, {"rtPress", 0.3},  {"rtRelease", 0.3},   {"pressDeadStroke", 0},
                       {"releaseDeadStroke", 0}, {"axisV2Id", nullptr}};
  kb.clearReceived();
  const json stored = call("setPerformance", record);
  ASSERT_EQ(kb.received().size(), 1u);
  const proto::Report& sent = kb.received()[0];
  EXPECT_EQ(sent[7], 0);
  EXPECT_EQ(sent[8], 0) << "normalRelease 0";
  // The optional axis and calibration fields start at byte 19; the loop runs to the end of the
  // report, so stray data behind the last field would show too.
  for (std::size_t i = 19; i < 64; ++i) EXPECT_EQ(sent[i], 0) << "byte " << i << " " << hexDump(sent);
  EXPECT_EQ(stored["normalPress"], 2);
  EXPECT_EQ(stored["axisV2Id"], 0);

  // The press depth has no such default: without it the call fails instead of sending 0.
  EXPECT_NE(failureOf(sdk->call("setPerformance", json::array({{{"row", 1}, {"col", 1}, {"mode", 0}}})))
                .find("has no field normalPress"),
            std::string::npos);
  json bad = record;
  // A value of the wrong type is refused and not turned into 0, unlike null in an optional field.
  bad["rtPress"] = "fast";
  EXPECT_NE(failureOf(sdk->call("setPerformance", json::array({bad}))).find("field rtPress is not a usable number"),
            std::string::npos);
}

TEST_F(KeyPerformanceOps, KnobAndScreenHaveNoPerformanceRecord) {
  connect("tri-mode");
  // Writing to the knob's position is no error; the answer is an empty record, with 0 where 1.005
  // was sent.
  const json knob = call("setPerformance", performanceRecord(0, 14));
  EXPECT_EQ(knob["normalPress"], 0);
  EXPECT_EQ(knob["calibrate"], 0);
  EXPECT_EQ(call("getPerformance", {{"row", 0}, {"col", 14}})["mode"], 0);
}

TEST_F(KeyPerformanceOps, RowDataFollowsThePositionOfEveryKey) {
  sim::VirtualKeyboard& kb = connect("magnetic-wired");
  const sim::KeyboardModel& model = kb.model();
  for (int row = 0; row < 6; ++row) {
    const json adc = call("getADCSample", {{"row", row}});
    const json route = call("getRoute", {{"row", row}});
    const json calibrate = call("getCalibrationStatus", {{"row", row}});
    const json status = call("getKeyStatus", {{"row", row}});
    // The four answers have the same shape, and this constant under a name of its own tells them
    // apart: 0 for samples, 1 for travel, 2 for calibration and 3 for key status.
    EXPECT_EQ(adc["adc"], 0);
    EXPECT_EQ(route["route"], 1);
    EXPECT_EQ(calibrate["calibrate"], 2);
    EXPECT_EQ(status["keyStatus"], 3);
    for (const json* d : {&adc, &route, &calibrate, &status}) {
      EXPECT_EQ((*d)["row"], row);
      // Row data has 30 entries, more than the board's 21 columns. The ASSERT also guards the
      // indexing in the loop below.
      ASSERT_EQ((*d)["data"].size(), 30u) << d->dump();
    }
    for (std::size_t col = 0; col < 30; ++col) {
      // The column is tested first, so the model is asked only about columns 0 to 20. Positions
      // beyond those, and ones without an analogue key, must read 0 in all four lists.
      const bool key = col < 21 && sim::isAnalogueKey(model, static_cast<std::size_t>(row), col);
      const int travel = key ? sim::liveTravel(static_cast<std::size_t>(row), col) : 0;
      EXPECT_EQ(route["data"][col], travel) << "row " << row << " col " << col;
      // Integer arithmetic, multiplying before dividing: a travel of 2939 gives 8817 / 10 = 881
      // and so a sample of 2881. Dividing first would give 2879.
      EXPECT_EQ(adc["data"][col], key ? 2000 + travel * 3 / 10 : 0) << "row " << row << " col " << col;
      EXPECT_EQ(calibrate["data"][col], key ? 1 : 0) << "row " << row << " col " << col;
      // The condition groups as (key && travel >= 1200) ? 1 : 0. 1200 micrometres is the factory
      // actuation point of 1.2 mm, which holds here because this test writes no records.
      EXPECT_EQ(status["data"][col], key && travel >= 1200 ? 1 : 0) << "row " << row << " col " << col;
    }
  }
}

TEST_F(KeyPerformanceOps, KeyStatusFollowsTheActuationPoint) {
  connect("magnetic-wired");
  // Row 2, column 5 reads a travel of 2939 micrometres: pressed at 1.2 mm, released at 3 mm.
  ASSERT_EQ(sim::liveTravel(2, 5), 2939);
  EXPECT_EQ(call("getKeyStatus", {{"row", 2}})["data"][5], 1);
  json record = performanceRecord(2, 5);
  // Mode 0 is judged by normalPress, so with 3 mm the key needs 3000 micrometres and its 2939 no
  // longer count as pressed.
  record["mode"] = 0;
  record["normalPress"] = 3;
  call("setPerformance", record);
  EXPECT_EQ(call("getKeyStatus", {{"row", 2}})["data"][5], 0);
  record["mode"] = 1;
  // Exactly the key's travel, so reaching the point already counts as pressed. normalPress is
  // still 3, which shows that mode 1 ignores it; otherwise the key would stay released.
  record["rtFirstTouch"] = 2.939;
  call("setPerformance", record);
  EXPECT_EQ(call("getKeyStatus", {{"row", 2}})["data"][5], 1) << "rapid trigger actuates at the first touch";
}

}  // namespace
}  // namespace quorvex::testing
