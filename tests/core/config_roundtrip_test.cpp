// Configuration export and import against virtual keyboards: the round trip, the refusals that
// write nothing, and the import's writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "link_fixture.h"
#include "services/config/config_crypto.h"
#include "services/config/config_export.h"
#include "services/config/config_file.h"
#include "services/config/config_import.h"
#include "services/service_operations.h"
#include "util/bytes_json.h"

namespace quorvex::services {
namespace {

using nlohmann::json;

std::string tempPath(const std::string& name) {
  // The process id keeps parallel test runs apart. Within one run the caller's name is the whole
  // difference, so two files of one test need different names.
  return (std::filesystem::temp_directory_path() / ("qv_cfg_" + std::to_string(::getpid()) + "_" + name)).string();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The document without the serial number, which differs from one virtual keyboard to another.
json withoutSerial(json doc) {
  // The document was passed by value, so the caller's copy keeps both members. The export time is
  // removed as well, because two exports seconds apart would differ by it.
  doc.erase("sn");
  doc.erase("exportedAt");
  return doc;
}

// An import that wrote everything it tried.
::testing::AssertionResult wroteAll(const json& result) {
  // The defaults stand for failure: a result that lacks "success" or "failed" is read as false or
  // -1 and does not pass.
  if (result.value("success", false) && result.value("failed", -1) == 0 && !result.contains("error"))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.dump();
}

// Equal documents, or the differences (a JSON patch, cut short) as the failure message.
::testing::AssertionResult sameDocument(const json& expected, const json& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << json::diff(expected, actual).dump().substr(0, 2000);
}

// Two virtual keyboards of one model share an SDK, and a test opens one at a time: device 0 is the
// source to configure and export, device 1 is the target to import into. call() goes straight to
// the SDK's operations, while serviceCall() goes through the registry. Reports recorded by the
// target show whether anything was written.
class ConfigRoundTrip : public testing::LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // Both use the same profile, so vendor and product ids agree and an import between them passes
    // the model check. They are plugged before the device list is read, or it would not contain
    // them.
    source = &plug("magnetic-wired");
    target = &plug("magnetic-wired");
    makeSdk();
    devices = run(sdk->getDevices());
    // The tests index this list with 0 and 1. When an assertion fails in SetUp, the test body does
    // not run.
    ASSERT_EQ(devices.size(), 2u);
    context = std::make_shared<ServiceContext>(ServiceSettings{});
    // The operations are registered against this SDK object, so it has to exist first.
    registerServiceOperations(registry, *sdk, context);
  }
  void TearDown() override {
    // Removing a file that was never created is no error, so names handed out for files that must
    // not appear can be in the list too.
    for (const auto& p : files) std::filesystem::remove(p);
    LinkFixture::TearDown();
  }

  // The assertion macro needs a function that returns nothing. It ends this helper when it fails,
  // but the calling test goes on.
  void open(int index) { ASSERT_TRUE(sdk->init(devices[index].id)); }
  json call(const std::string& name, json args) { return run(sdk->call(name, std::move(args))); }
  // The result of find is used without a check, so the name must be a registered operation.
  json serviceCall(const std::string& name, json args) { return run(registry.find(name)->call(args, {})); }
  // Returns the message so that a test can compare it. "(succeeded)" stands in when nothing was
  // thrown and matches none of the expected texts.
  std::string serviceFailure(const std::string& name, json args) {
    try {
      serviceCall(name, std::move(args));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(succeeded)";
  }
  std::string file(const std::string& name) {
    // The name is noted before anything is written, so TearDown also cleans up after a test that
    // stopped halfway.
    files.push_back(tempPath(name));
    return files.back();
  }

  // A configuration that differs from the factory state in every part the file carries.
  void configureSource() {
    // Layer 1 on the Windows side comes back in the export as customKeys.win.fn1 of the key at row
    // 2, column 3.
    call("setKeyCode", {{{"layer", 1}, {"row", 2}, {"col", 3}, {"keycode", 0x2A}}});
    call("setKeyCode", {{{"layer", 3}, {"row", 4}, {"col", 5}, {"keycode", 0xF101}}});
    // The system type selects which set of keycodes the next setKeyCode reaches, so the binding
    // below lands in customKeys.mac.fn0. It is switched back afterwards, and the export reports
    // WIN as current.
    call("setSystemType", {"MAC"});
    call("setKeyCode", {{{"layer", 0}, {"row", 1}, {"col", 1}, {"keycode", 0xE3}}});
    call("setSystemType", {"WIN"});
    call("setPerformance", {{{"row", 1}, {"col", 2}, {"mode", 1}, {"normalPress", 2.0}, {"normalRelease", 1.5},
                             {"rtFirstTouch", 0.4}, {"rtPress", 0.2}, {"rtRelease", 0.25}, {"pressDeadStroke", 0.2},
                             {"releaseDeadStroke", 0.15}}});
    call("setHigherKeyDKS", {{{"row", 2}, {"col", 2}, {"data", {{"kcs", {4, 5, 6, 7}}, {"trps", {1, 2, 3, 4}}, {"dbs", {1.2, 3.0}}}}}});
    call("setHigherKeyMT", {{{"row", 2}, {"col", 4}, {"data", {{"kcs", {8, 9}}, {"time", 200}}}}});
    // This binding joins two positions, row 3 columns 1 and 3. Together with the two advanced keys
    // above it makes four keys with an advanced function, the number the inspect test expects.
    call("setHigherKeySOCD", {{{"row", 3}, {"col", 1}, {"row2", 3}, {"col2", 3}, {"kcs", {4, 7}}, {"delay", 0}, {"socdMode", 1}}});
    json actions = json::array();
    // Neighbouring actions share a keycode and differ in status: i = 0 and 1 use keycode 4, i = 16
    // and 17 use 12. The delays run from 10 to 27, so a lost or swapped action changes the
    // document.
    for (int i = 0; i < 18; ++i) actions.push_back({{"status", i % 2}, {"delay", 10 + i}, {"keyCode", 4 + i / 2}});
    call("setMacroAllData", {{{"macroId", 1}, {"mode", 1}, {"repNum", 2}, {"actions", actions}}});

    const json base = {{"open", "OpenUp"}, {"mode", 5}, {"luminance", 40}, {"speed", 70}, {"direction", "Backward"},
                       {"selectStaticColor", 2}};
    call("setLightingBase", {{{"area", "Keyboard"}, {"config", "Base"}, {"data", base}, {"lamp", "DoubleLighting"}}, "DoubleLighting"});
    // The whole table is read, one cell is changed and the whole table is written back, because
    // the write takes a full table and not a single key.
    json table = call("getLightingCustom", json::array());
    table[2][3] = {{"R", 255}, {"G", 16}, {"B", 8}, {"isCustom", true}};
    call("setLightingCustom", {{{"area", "Keyboard"}, {"protocol", "Custom"}, {"data", table}}});
    json decorBase = base;
    // The strip gets another "open" value than the keyboard area, so an import that mixed up the
    // two areas would be noticed.
    decorBase["open"] = "Open";
    call("setLightingBase", {{{"area", "Decorate1"}, {"config", "Base"}, {"data", decorBase}, {"lamp", "SingleLighting"}}});
    // The strip is read as one row of 22 lamps and changed in the same read, edit and write
    // manner.
    json strip = call("getDecorate1Custom", {{{"area", "Decorate1"}, {"rows", 1}, {"cols", 22}}});
    strip[0][7] = {{"R", 1}, {"G", 2}, {"B", 3}, {"isCustom", true}};
    call("setDecorate1Custom", {{{"area", "Decorate1"}, {"protocol", "Custom"}, {"data", strip}}});
  }

  sim::VirtualKeyboard* source = nullptr;
  sim::VirtualKeyboard* target = nullptr;
  std::vector<hid::DeviceRecord> devices;
  std::shared_ptr<ServiceContext> context;
  sdk::OperationRegistry registry;
  std::vector<std::string> files;
};

TEST_F(ConfigRoundTrip, ExportImportIntoAFreshKeyboardAndExportAgainGivesTheSameDocument) {
  open(0);
  configureSource();
  const json exported = run(buildConfigDocument(*sdk));
  // The checks below index rows and columns directly, so the 6 by 21 shape is asserted before
  // them.
  ASSERT_EQ(exported["keyboards"].size(), 6u);
  ASSERT_EQ(exported["keyboards"][0].size(), 21u);
  EXPECT_EQ(exported["version"], "v2");
  EXPECT_EQ(exported["system"]["currentKeyboardSystem"], "WIN");
  EXPECT_EQ(exported["keyboards"][2][3]["customKeys"]["win"]["fn1"]["bindKeyValue"], 0x2A);
  EXPECT_EQ(exported["keyboards"][1][1]["customKeys"]["mac"]["fn0"]["bindKeyValue"], 0xE3);
  EXPECT_EQ(exported["keyboards"][2][2]["advancedKeys"]["advancedType"], 1);
  EXPECT_EQ(exported["keyboards"][2][4]["advancedKeys"]["mt"]["mt"]["dksAll"], json({8, 9}));
  EXPECT_EQ(exported["macro"]["v2list"][1]["actNum"], 18);
  EXPECT_EQ(exported["v2light"]["Keyboard"]["lamp"], "DoubleLighting");
  EXPECT_EQ(exported["v2light"]["Keyboard"]["light"]["open"], "OpenUp");
  EXPECT_EQ(exported["keyboards"][2][3]["customLight"]["R"], 255);
  EXPECT_EQ(exported["v2light"]["Decorate1"]["lamp"], "SingleLighting");
  EXPECT_EQ(exported["v2light"]["Decorate1"]["customLight"][0][7]["B"], 3);

  open(1);
  // The fresh keyboard has a binding the file does not: the import clears it.
  call("setHigherKeyTGL", {{{"row", 4}, {"col", 4}, {"data", {{"kcs", 4}, {"time", 100}}}}});
  const json before = run(buildConfigDocument(*sdk));
  // Proves that the two keyboards differ before the import. Without this, the comparison at the
  // end could pass with an import that did nothing.
  ASSERT_FALSE(sameDocument(withoutSerial(exported), withoutSerial(before)));

  // Validation comes first, as importConfigDocument is given its result and not the raw document.
  // The wait is extended to 60 seconds because more than a thousand writes follow.
  const json result = run(importConfigDocument(*sdk, validateConfigDocument(exported)), std::chrono::seconds(60));
  EXPECT_TRUE(wroteAll(result));
  // 126 positions times 9 is 1134. This is a floor that shows the import reached the whole matrix,
  // not an exact count.
  EXPECT_GT(result["writes"].get<int>(), 126 * 9) << "performance, 8 keycodes and the advanced key of every position";
  const json again = run(buildConfigDocument(*sdk));
  EXPECT_TRUE(sameDocument(withoutSerial(exported), withoutSerial(again)));
}

TEST_F(ConfigRoundTrip, FileWrittenByExportDecryptsWithOpensslAndImports) {
  open(0);
  configureSource();
  const std::string path = file("keyboard_config.json");
  // The last argument chooses the encrypted form; the import below passes the same value. The
  // default settings supply the passphrase that the openssl commands spell out.
  const json written = run(exportConfigurationFile(*sdk, ServiceSettings{}, path, true));
  EXPECT_EQ(written["path"], path);
  const json outer = json::parse(fileText(path));
  ASSERT_EQ(outer.size(), 1u);
  const std::string enc = file("data.b64");
  const std::string plain = file("inner.json");
  // The temporary stream closes with this statement, so openssl finds the complete text.
  std::ofstream(enc) << outer["data"].get<std::string>();
  ASSERT_EQ(std::system(("openssl enc -d -aes-256-cbc -md md5 -a -A -pass pass:Lr7tQwZk2NbVx9HcMe4J -in " + enc + " -out " +
                         plain + " 2>/dev/null").c_str()),
            0);
  const json inner = json::parse(fileText(plain));
  // Decrypting with exit status 0 is not enough; reading a known value shows that the text is the
  // exported document.
  EXPECT_EQ(inner["system"]["pid"], devices[0].productId);

  // Re-encrypted by openssl, wrapped by hand: it imports.
  ASSERT_EQ(std::system(("openssl enc -aes-256-cbc -md md5 -a -A -pass pass:Lr7tQwZk2NbVx9HcMe4J -in " + plain + " -out " +
                         enc + " 2>/dev/null").c_str()),
            0);
  const std::string foreignMade = file("openssl_config.json");
  // The Base64 text is put in unchanged, which works because openssl wrote it without line breaks.
  std::ofstream(foreignMade) << json{{"data", fileText(enc)}}.dump();
  open(1);
  EXPECT_TRUE(wroteAll(run(importConfigurationFile(*sdk, ServiceSettings{}, foreignMade, true))));
  EXPECT_TRUE(sameDocument(withoutSerial(inner), withoutSerial(run(buildConfigDocument(*sdk)))));
}

TEST_F(ConfigRoundTrip, UnencryptedVariantRoundTrips) {
  open(0);
  configureSource();
  const json file = serviceCall("exportNOEncryptConfiguration", json::array());
  EXPECT_EQ(file["fileName"], "keyboard_config.json");
  // In the plain variant the data member is the document itself as an object, where the encrypted
  // variant has a text.
  const json inner = json::parse(file["text"].get<std::string>())["data"];
  ASSERT_TRUE(inner.is_object());
  open(1);
  EXPECT_TRUE(wroteAll(serviceCall("importNOEncryptConfiguration", {{{"text", file["text"]}}})));
  EXPECT_TRUE(sameDocument(withoutSerial(inner), withoutSerial(run(buildConfigDocument(*sdk)))));
}

TEST_F(ConfigRoundTrip, BadFilesAreRefusedWithTheirTextAndNothingIsSent) {
  open(0);
  const json inner = run(buildConfigDocument(*sdk));
  const std::string passphrase = ServiceSettings{}.configPassphrase;
  json foreign = inner;
  // The id stays a valid number and is off by one, so the file passes parsing and is stopped by
  // the model check.
  foreign["system"]["pid"] = devices[0].productId + 1;
  json foreignVendor = inner;
  foreignVendor["system"]["vid"] = devices[0].vendorId + 1;
  json wrongShape = inner;
  // This makes "keyboards" an object with one member instead of a list of keys.
  wrongShape["keyboards"] = {{"row", 1}};
  const std::string good = makeConfigFile(inner, passphrase);
  struct Case {
    const char* name;
    std::string text;
    std::string expectedPrefix;
  };
  // The cases stop at different stages: three fail before or during decryption, one at the shape
  // check, two at the model check, and the last because its data is an object and not a text. Two
  // different opening texts tell a bad file from one for another model.
  const Case cases[] = {
      {"wrong passphrase", makeConfigFile(inner, "AnotherPassphrase123"), kParseFileFailed},
      {"another product", makeConfigFile(foreign, passphrase), kModelMismatch},
      {"another vendor", makeConfigFile(foreignVendor, passphrase), kModelMismatch},
      {"truncated", good.substr(0, good.size() * 2 / 3), kParseFileFailed},
      {"not JSON", "<html>keyboard</html>", kParseFileFailed},
      {"wrong shape", makeConfigFile(wrongShape, passphrase), kParseFileFailed},
      {"plain document where the encrypted one belongs", makePlainConfigFile(inner), kParseFileFailed},
  };
  open(1);
  for (const auto& c : cases) {
    // Opening the keyboard and earlier cases may have left reports in the record, so it is emptied
    // right before the call it should describe.
    target->clearReceived();
    const std::string text = serviceFailure("importConfiguration", {{{"text", c.text}}});
    EXPECT_EQ(text.rfind(c.expectedPrefix, 0), 0u) << c.name << ": " << text;
    EXPECT_TRUE(target->received().empty()) << c.name << ": " << target->received().size() << " reports sent";
  }
  // The file function is called directly for this case, because the registered operation takes
  // contents and would refuse a path before trying to read it.
  EXPECT_EQ(failureOf(importConfigurationFile(*sdk, ServiceSettings{}, "/nonexistent/keyboard_config.json", true)),
            kReadFileFailed);
}

TEST_F(ConfigRoundTrip, OperationsReachableFromThePageTakeContentsNotPaths) {
  open(0);
  const std::string written = file("written_by_page.json");
  const std::string existing = file("existing.json");
  const std::string fileText = makePlainConfigFile(run(buildConfigDocument(*sdk)));
  // The file exists and holds a valid document for this model, so a refusal can only be caused by
  // the use of a path.
  std::ofstream(existing, std::ios::binary) << fileText;
  const std::string refusal = "Configuration files are passed by their contents, not by a path";
  for (const char* op : {"exportConfiguration", "exportNOEncryptConfiguration"}) {
    EXPECT_EQ(serviceFailure(op, {written}), refusal) << op;
  }
  // Refusing the call is not sufficient; the export must not have created the file first.
  EXPECT_FALSE(std::filesystem::exists(written));
  open(1);
  // A path can arrive as a bare text or as a record with a "path" member. Both forms must be
  // turned away, whatever file the path names.
  for (const json& file : {json(existing), json{{"path", existing}}, json{{"path", "/etc/passwd"}}}) {
    target->clearReceived();
    EXPECT_EQ(serviceFailure("importNOEncryptConfiguration", {file}), refusal) << file;
    EXPECT_TRUE(target->received().empty()) << file;
  }
  // The same file as bytes imports.
  const proto::ByteView view(reinterpret_cast<const std::uint8_t*>(fileText.data()), fileText.size());
  EXPECT_TRUE(wroteAll(serviceCall("importNOEncryptConfiguration", {{{"bytes", base64Encode(view)}}})));
}

TEST_F(ConfigRoundTrip, DeeplyNestedFilesAreRefusedWithTheParseText) {
  open(1);
  // This nests 150000 levels, far beyond the limit of 64, and is built as text so that the test
  // itself does not have to handle such a document.
  const std::string deep = std::string(150000, '[') + std::string(150000, ']');
  const std::string deepInside = R"({"data":)" + deep + "}";
  // The same number of opening brackets, but inside quotes. A depth count that did not skip quoted
  // text would refuse this file for the wrong reason.
  const std::string deepText = R"({"data":{"keyboards":")" + std::string(150000, '[') + R"("}})";
  for (const std::string& text : {deep, deepInside}) {
    target->clearReceived();
    const std::string failure = serviceFailure("importNOEncryptConfiguration", {{{"text", text}}});
    EXPECT_EQ(failure.rfind(kParseFileFailed, 0), 0u) << failure;
    EXPECT_NE(failure.find("nested more than 64 levels"), std::string::npos) << failure;
    EXPECT_TRUE(target->received().empty());
  }
  // Brackets inside a text are only characters: this is an ordinary (wrongly shaped) document.
  const std::string failure = serviceFailure("importNOEncryptConfiguration", {{{"text", deepText}}});
  EXPECT_EQ(failure.find("nested"), std::string::npos) << failure;
  EXPECT_EQ(failure.rfind(kParseFileFailed, 0), 0u) << failure;
  // Here the nesting is inside the encrypted text, where it cannot be seen until after decryption,
  // so the limit has to be applied again at that point. A hundred levels exceed 64 and are still
  // few enough for the test to parse.
  const std::string encrypted = makeConfigFile(json::parse(std::string(100, '[') + std::string(100, ']')), ServiceSettings{}.configPassphrase);
  EXPECT_NE(serviceFailure("importConfiguration", {{{"text", encrypted}}}).find("nested more than 64 levels"), std::string::npos);
}

TEST_F(ConfigRoundTrip, ModelMismatchIsTheExactText) {
  open(0);
  json inner = run(buildConfigDocument(*sdk));
  inner["system"]["pid"] = 0x1234;
  open(1);
  target->clearReceived();
  // importConfigDocument is called directly, which shows that the model check belongs to the
  // import itself and does not depend on a file operation having been used.
  EXPECT_EQ(failureOf(importConfigDocument(*sdk, validateConfigDocument(inner))), kModelMismatch);
  EXPECT_TRUE(target->received().empty());
}

TEST_F(ConfigRoundTrip, MacroWithoutEventsWritesOnlyItsModeRecord) {
  open(1);
  call("setMacroMode", {{{"macroId", 0}, {"mode", 0}, {"actNum", 0}, {"repNum", 1}, {"valid", 1}}});
  // The first byte of a report names its group. One ordinary macro write is made to learn that
  // byte, and it is copied out before the record is cleared below.
  const std::uint8_t macroGroup = target->received().back()[0];
  // The document has no keys and a single macro without actions, so reports of the macro group can
  // only come from that macro's entry.
  const json inner = {{"keyboards", json::array()},
                      {"system", {{"pid", devices[1].productId}, {"vid", devices[1].vendorId}, {"isAxisStatus", ""}}},
                      {"macro", {{"v2list", {{{"macroId", 3}, {"mode", 0}, {"valid", false}, {"actNum", 0}, {"repNum", 1},
                                              {"data", json::array()}}}}}}};
  target->clearReceived();
  EXPECT_TRUE(wroteAll(run(importConfigDocument(*sdk, validateConfigDocument(inner), ImportTarget{"v2", {}, {}, {}, {}}))));
  int macroReports = 0;
  // Each comparison adds 0 or 1. A second report of this group would mean that an empty action
  // list was sent after the mode record.
  for (const auto& r : target->received()) macroReports += r[0] == macroGroup;
  EXPECT_EQ(macroReports, 1);
}

TEST_F(ConfigRoundTrip, FailedMacroWriteEndsWithSuccessFalse) {
  open(1);
  const json inner = {{"keyboards", json::array()},
                      {"system", {{"pid", devices[1].productId}, {"vid", devices[1].vendorId}}},
                      {"macro", {{"v2list", {{{"macroId", 0}, {"mode", 0}, {"actNum", 1}, {"repNum", 1}}}}}}};
  // The keyboard is silenced after it has been opened, so the first thing to go unanswered is the
  // import's write.
  target->setSilent(true);
  // The failure is returned in the result and not thrown: run() gives back an object with the
  // reason and the number of failed writes.
  const json result = run(importConfigDocument(*sdk, validateConfigDocument(inner), ImportTarget{"v2", {}, {}, {}, {}}));
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["error"], "timeout");
  EXPECT_EQ(result["failed"], 1);
}

// A file whose values the keyboard cannot store is refused whole, before the first write: each
// case damages one value of an otherwise good export.
TEST_F(ConfigRoundTrip, ValuesOutsideWhatTheKeyboardStoresAreRefusedBeforeAnyWrite) {
  open(0);
  configureSource();
  const json good = run(buildConfigDocument(*sdk));
  struct Case {
    const char* name;
    // Each function edits one value in a copy of the good document, so the refusal can be traced
    // to that value.
    std::function<void(json&)> damage;
    const char* expected;  // part of the message
  };
  // Messages number keys in the flat list: row 1, column 0 is 1 * 21 + 0 = 21. Most values lie
  // beyond a stated range, such as 70.0 against a limit of 65.535. The last, 4.5, is within range
  // and refused for not being whole.
  const Case cases[] = {
      {"row 9", [](json& d) { d["keyboards"][1][0]["row"] = 9; }, "keyboards[21].row is not a position of the 6 x 21 key matrix"},
      {"column 21", [](json& d) { d["keyboards"][0][3]["col"] = 21; }, ".col is not a position"},
      {"keycode 70000", [](json& d) { d["keyboards"][2][3]["customKeys"]["win"]["fn1"]["bindKeyValue"] = 70000; },
       "customKeys.win.fn1.bindKeyValue is outside the range the keyboard stores (-1 to 65535"},
      {"macro delay 40000", [](json& d) { d["macro"]["v2list"][1]["data"][0]["delay"] = 40000; },
       "macro.v2list[1].data[0].delay is outside the range the keyboard stores (0 to 32767"},
      {"travel of 70 mm", [](json& d) { d["keyboards"][1][2]["performance"]["normalPress"] = 70.0; },
       "performance.normalPress is outside the range the keyboard stores (0 to 65.535)"},
      {"tap-hold time 70000", [](json& d) { d["keyboards"][2][4]["advancedKeys"]["mt"]["mt"]["delay"] = 70000; },
       "advancedKeys.mt.mt.delay is outside"},
      {"red 300", [](json& d) { d["v2light"]["Keyboard"]["customLight"][2][3]["R"] = 300; },
       "v2light.Keyboard.customLight[2][3].R is outside the range the keyboard stores (0 to 255"},
      {"half a keycode", [](json& d) { d["keyboards"][2][3]["customKeys"]["mac"]["fn0"]["bindKeyValue"] = 4.5; }, "whole numbers"},
  };
  open(1);
  for (const auto& c : cases) {
    // A fresh copy for each case, otherwise the damage of earlier cases would pile up and the
    // first bad value would hide the others.
    json bad = good;
    c.damage(bad);
    target->clearReceived();
    const std::string text = serviceFailure("importNOEncryptConfiguration", {{{"text", makePlainConfigFile(bad)}}});
    EXPECT_EQ(text.rfind(kParseFileFailed, 0), 0u) << c.name << ": " << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
    // The matching message alone could come after some writes. An empty record proves that the
    // whole document was checked before the first one.
    EXPECT_TRUE(target->received().empty()) << c.name << ": " << target->received().size() << " reports sent";
  }
  // The good file itself passes the same checks.
  EXPECT_NO_THROW(validateConfigDocument(good));
}

// Only the chosen sections are written: the keycodes come back, the target's own lighting and
// performance stay.
TEST_F(ConfigRoundTrip, ImportOfChosenSectionsLeavesTheOthersAlone) {
  open(0);
  configureSource();
  const std::string text = serviceCall("exportNOEncryptConfiguration", json::array())["text"];
  open(1);
  // The target starts with 0x05 where the file has 0x2A, so the check after the import can tell a
  // written keycode from one left alone.
  call("setKeyCode", {{{"layer", 1}, {"row", 2}, {"col", 3}, {"keycode", 0x05}}});
  // These values differ from the file's performance for the same key. If they matched, an import
  // that wrote this section too would go unnoticed.
  call("setPerformance", {{{"row", 1}, {"col", 2}, {"mode", 0}, {"normalPress", 1.1}, {"normalRelease", 1.1},
                           {"rtFirstTouch", 0.3}, {"rtPress", 0.3}, {"rtRelease", 0.3}, {"pressDeadStroke", 0.1},
                           {"releaseDeadStroke", 0.1}}});
  const json lightingBefore = call("getLightingCustom", json::array());
  const json perfBefore = call("getPerformance", {{{"row", 1}, {"col", 2}}});

  // The options are the fourth argument, so two nulls hold the places between. "layers" stands for
  // the keycodes.
  const json result = serviceCall("importNOEncryptConfiguration",
                                  {{{"text", text}}, nullptr, nullptr, {{"sections", {"layers"}}}});
  EXPECT_TRUE(wroteAll(result));
  EXPECT_EQ(call("getKeyCode", {{{"layer", 1}, {"row", 2}, {"col", 3}}})["keycode"], 0x2A);
  EXPECT_EQ(call("getPerformance", {{{"row", 1}, {"col", 2}}}), perfBefore);
  EXPECT_EQ(call("getLightingCustom", json::array()), lightingBefore);
  EXPECT_EQ(call("getHigherKey", {{{"row", 2}, {"col", 4}}}).value("mode", 0), 0) << "advanced keys were not chosen";

  // An unknown section name is refused with its name in the message, where ignoring it would look
  // like a successful import of nothing.
  EXPECT_EQ(serviceFailure("importNOEncryptConfiguration", {{{"text", text}}, nullptr, nullptr, {{"sections", {"keys"}}}}),
            "Unknown section to import: keys");
}

// A keyboard that refuses some writes: the import goes on with the rest and reports how many failed.
TEST_F(ConfigRoundTrip, RefusedWritesMakeAPartialFailureWithTheirCount) {
  open(0);
  configureSource();
  const json inner = run(buildConfigDocument(*sdk));
  open(1);
  // The performance group stays silent for one position's write.
  const auto performance = target->groupHandler(4);
  target->setGroupHandler(4, [performance](sim::VirtualKeyboard& k, const proto::Report& r) -> std::vector<proto::Report> {
    // An empty list means the keyboard gives no answer. The test on the second, third and fourth
    // bytes picks the write for row 1, column 2; other reports of the group are answered as usual.
    if (r[1] == 2 && r[2] == 1 && r[3] == 2) return {};
    return performance(k, r);
  });
  const json result = run(importConfigDocument(*sdk, validateConfigDocument(inner)), std::chrono::seconds(60));
  EXPECT_EQ(result["success"], false) << result.dump();
  // Exactly one failure shows that the import neither stopped at the silent position nor counted
  // later writes as failed.
  EXPECT_EQ(result["failed"], 1) << result.dump();
  EXPECT_GT(result["writes"].get<int>(), 126 * 9);
  EXPECT_FALSE(result.value("error", "").empty());
  // Everything else was written.
  EXPECT_EQ(call("getKeyCode", {{{"layer", 1}, {"row", 2}, {"col", 3}}})["keycode"], 0x2A);
}

TEST_F(ConfigRoundTrip, InspectDescribesAFileWithoutWritingIt) {
  open(0);
  configureSource();
  const json file = serviceCall("exportConfiguration", json::array());
  open(1);
  // The reports from opening the keyboard are cleared, so the empty record below speaks for the
  // inspection alone. Even reading from the device would show up there.
  target->clearReceived();
  const json preview = serviceCall("inspectConfiguration", {{{"text", file["text"]}}});
  EXPECT_TRUE(target->received().empty());
  EXPECT_EQ(preview["pid"], devices[0].productId);
  EXPECT_EQ(preview["sameModel"], true);
  EXPECT_EQ(preview["protocolVersion"].get<std::string>().size() >= 7, true) << preview.dump();
  // Only the length is compared, since the time itself changes from run to run.
  EXPECT_EQ(preview["exportedAt"].get<std::string>().size(), 20u) << preview.dump();
  EXPECT_EQ(preview["sections"]["advancedKeys"], 4) << preview.dump();  // DKS, tap-hold and the SOCD pair
  EXPECT_EQ(preview["sections"]["lighting"], true);
  EXPECT_GT(preview["sections"]["layers"].get<int>(), 0);
  EXPECT_GE(preview["sections"]["macros"].get<int>(), 1);
  // The plain variant says so; a damaged file is refused as an import would refuse it.
  const json plain = serviceCall("exportNOEncryptConfiguration", json::array());
  // The second argument says that the file is the plain variant. Without it the same text is
  // treated as encrypted and refused, as the next check shows.
  EXPECT_EQ(serviceCall("inspectConfiguration", {{{"text", plain["text"]}}, true})["pid"], devices[0].productId);
  EXPECT_EQ(serviceFailure("inspectConfiguration", {{{"text", plain["text"]}}}).rfind(kParseFileFailed, 0), 0u);
}

TEST(SwitchLibraryAdaptation, FollowsTheKeyboardsGeneration) {
  // The keyboard's present state, matched to the file's keys by index. The second key has no
  // performance, so there is nothing to take over for it.
  const json current = json::array({{{"performance", {{"axis", 3}, {"axisV2Id", 101}, {"axisCoefficient", 118}, {"axisRangeMax", 3500}}}},
                                    {{"performance", nullptr}}});
  const json fileV1 = json::array({{{"performance", {{"axis", 2}, {"axisV2Id", 0}, {"axisCoefficient", 0}, {"axisRangeMax", 0}}}},
                                   {{"performance", {{"axis", 2}}}}});
  const json fileV2 = json::array({{{"performance", {{"axis", 0}, {"axisV2Id", 7}, {"axisCoefficient", 9}, {"axisRangeMax", 4000}}}}});
  struct Case {
    const char* name;
    json file;
    const char* fileAxis;
    const char* keyboardAxis;
    json expectedFirst;
  };
  // Between generations the switch values come from the keyboard and the other generation's fields
  // become 0. A v1 file into a v2 keyboard gets axis 0 and id 101; a v2 file into a v1 keyboard
  // gets axis 3 and zeros. With equal or unknown generations the file's values stand.
  const Case cases[] = {
      {"v1 file into v2 keyboard", fileV1, "v1", "v2", {{"axis", 0}, {"axisV2Id", 101}, {"axisCoefficient", 118}, {"axisRangeMax", 3500}}},
      {"v2 file into v1 keyboard", fileV2, "v2", "v1", {{"axis", 3}, {"axisV2Id", 0}, {"axisCoefficient", 0}, {"axisRangeMax", 0}}},
      {"same generation", fileV1, "v1", "v1", fileV1[0]["performance"]},
      {"unknown generation", fileV1, "", "v2", fileV1[0]["performance"]},
  };
  for (const auto& c : cases) {
    // adaptSwitchLibrary changes the list in place, so it works on a copy and c.file remains for
    // the comparison below.
    json keys = c.file;
    adaptSwitchLibrary(keys, current, c.fileAxis, c.keyboardAxis);
    EXPECT_EQ(keys[0]["performance"], c.expectedFirst) << c.name;
    // The v2 file has one key, so there is no second entry to compare. In the v1 file the second
    // key must stay untouched, because the keyboard offers no values for it.
    if (keys.size() > 1) {
      EXPECT_EQ(keys[1]["performance"], c.file[1]["performance"]) << c.name << ": no current performance";
    }
  }
}

}  // namespace
}  // namespace quorvex::services
