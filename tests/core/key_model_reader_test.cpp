// The whole key model in one call: the same model as single-key reads, row reads with a per-row
// fallback, and the failure rules.
#include <gtest/gtest.h>

#include "ops_fixture.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;

constexpr int kRows = 6;
constexpr int kCols = 21;
constexpr int kLayers = 4;

class KeyModelReaderTest : public OpsFixture {
 protected:
  KeyModelReaderTest() : OpsFixture("magnetic-wired") {}

  // The model as the page used to read it: every keycode of every layer by its own request.
  json modelFromSingleReads(int shownLayer) {
    json styles = json::array();
    for (int row = 0; row < kRows; ++row) styles.push_back(call("getKeyLayoutStyle", {{{"row", row}}})["keyLayoutStyle"]);
    json layers = json::array();
    json performance = json::array();
    json higherKeys = json::array();
    for (int layer = 0; layer < kLayers; ++layer) {
      json rows = json::array();
      for (int row = 0; row < kRows; ++row) {
        json codes = json::array();
        for (int col = 0; col < kCols; ++col) {
          codes.push_back(call("getKeyCode", {{{"layer", layer}, {"row", row}, {"col", col}}})["keycode"]);
        }
        rows.push_back(codes);
      }
      layers.push_back(rows);
    }
    for (int row = 0; row < kRows; ++row) {
      for (int col = 0; col < kCols; ++col) {
        if (layers[shownLayer][row][col] == 0) continue;
        json record = call("getPerformance", {{{"row", row}, {"col", col}}});
        record["row"] = row;
        record["col"] = col;
        performance.push_back(record);
        json binding = call("getHigherKey", {{{"row", row}, {"col", col}}});
        if (!binding.is_null()) higherKeys.push_back({{"row", row}, {"col", col}, {"reply", binding}});
      }
    }
    return {{"keyLayoutStyle", styles}, {"layers", layers}, {"performance", performance}, {"higherKeys", higherKeys}};
  }

  void setKey(int layer, int row, int col, int keycode) {
    call("setKeyCode", {{{"layer", layer}, {"row", row}, {"col", col}, {"keycode", keycode}}});
  }

  // Makes the keyboard leave one row read unanswered (layer, row), as a keyboard refusing it would.
  void refuseRowRead(int layer, int row) {
    auto firmware = kb->groupHandler(3);
    kb->setGroupHandler(3, [firmware, layer, row](sim::VirtualKeyboard& k, const proto::Report& r) {
      if (r[1] == 1 && r[2] == layer && r[3] == row) return std::vector<proto::Report>{};
      return firmware(k, r);
    });
  }

  int sentKeyCodeReads(int layer, int row) const {
    int n = 0;
    for (const auto& r : sentOfGroup(3)) n += (r[1] == 3 && r[2] == layer && r[3] == row) ? 1 : 0;
    return n;
  }
};

TEST_F(KeyModelReaderTest, GivesTheModelOfSingleKeyReadsFieldByField) {
  // Different keycodes on every layer, a key whose four layers differ, an advanced key bound.
  for (int layer = 1; layer < kLayers; ++layer) setKey(layer, 2, 3, 0x04 + layer);
  setKey(1, 1, 1, 0x2a);
  setKey(3, 5, 0, 0x1106);
  call("setHigherKeyMT", {{{"row", 3}, {"col", 2}, {"data", {{"kcs", {0x04, 0x05}}, {"time", 200}}}}});
  for (int shown : {0, 2}) {
    SCOPED_TRACE("shown layer " + std::to_string(shown));
    const json expected = modelFromSingleReads(shown);
    kb->clearReceived();
    const json model = call("readKeyModel", {{{"layer", shown}}});
    EXPECT_EQ(model["layer"], shown);
    EXPECT_EQ(model["keyLayoutStyle"], expected["keyLayoutStyle"]);
    EXPECT_EQ(model["layers"], expected["layers"]);
    EXPECT_EQ(model["performance"], expected["performance"]);
    EXPECT_EQ(model["higherKeys"], expected["higherKeys"]);
    EXPECT_EQ(model["failures"], json::array());
    // Empty positions (keycode 0) are read by the row reads alone.
    const int keys = static_cast<int>(expected["performance"].size());
    EXPECT_EQ(model["exchanges"], 6 + 6 + 18 + 2 * keys);
    EXPECT_EQ(static_cast<int>(kb->received().size()), 6 + 6 + 18 + 2 * keys);
  }
}

TEST_F(KeyModelReaderTest, ReportsProgressRowByRow) {
  std::vector<json> progress;
  callWithProgress("readKeyModel", {{{"layer", 0}}}, progress);
  ASSERT_EQ(progress.size(), 7u);
  for (int i = 0; i <= 6; ++i) {
    EXPECT_EQ(progress[i]["step"], "readKeys");
    EXPECT_EQ(progress[i]["current"], i);
    EXPECT_EQ(progress[i]["total"], 6);
  }
  EXPECT_EQ(progress.back()["percentage"], 100);
}

TEST_F(KeyModelReaderTest, ARefusedRowReadFallsBackToSingleKeyReadsForThatRowOnly) {
  setKey(2, 3, 4, 0x2c);
  const json expected = modelFromSingleReads(0);
  refuseRowRead(2, 3);
  kb->clearReceived();
  const json model = call("readKeyModel", {{{"layer", 0}}});
  EXPECT_EQ(model["layers"], expected["layers"]);
  EXPECT_EQ(model["layers"][2][3][4], 0x2c);
  EXPECT_EQ(model["failures"], json::array());
  for (int layer = 0; layer < kLayers; ++layer) {
    for (int row = 0; row < kRows; ++row) {
      EXPECT_EQ(sentKeyCodeReads(layer, row), layer == 2 && row == 3 ? kCols : 0) << layer << "/" << row;
    }
  }
}

TEST_F(KeyModelReaderTest, AnUnreadableShownRowFailsTheReadButAnotherLayersOnlyEmptiesIt) {
  // 21 keys go unanswered twice over: a short reply time keeps the test quick.
  makeSdk(10);
  id = openFirst();
  // Every read of group 3 about row 1 of layer 1 goes unanswered, row and single keys alike.
  auto firmware = kb->groupHandler(3);
  kb->setGroupHandler(3, [firmware](sim::VirtualKeyboard& k, const proto::Report& r) {
    if ((r[1] == 1 || r[1] == 3) && r[2] == 1 && r[3] == 1) return std::vector<proto::Report>{};
    return firmware(k, r);
  });
  const json model = call("readKeyModel", {{{"layer", 0}}});
  for (int col = 0; col < kCols; ++col) EXPECT_TRUE(model["layers"][1][1][col].is_null()) << col;
  EXPECT_EQ(model["failures"].size(), static_cast<std::size_t>(kCols));
  EXPECT_EQ(model["failures"][0], "getKeyCode 1/1,0");
  EXPECT_FALSE(model["layers"][0][1][0].is_null());

  EXPECT_NE(failure("readKeyModel", {{{"layer", 1}}}).find("row 1 on layer 1"), std::string::npos);
}

TEST_F(KeyModelReaderTest, RefusesALayerOutsideTheFour) {
  for (int layer : {-1, 4}) EXPECT_NE(failure("readKeyModel", {{{"layer", layer}}}).find("layer must be 0 to 3"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::testing
