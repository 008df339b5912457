// quorvexctl against keyboards that answer late, and the writes, refusals and messages a user
// relies on: nothing handed to the keyboard is lost at exit, no late reply passes for another
// record, a firmware image that cannot fit is refused before the keyboard is switched, and every
// failure reads as an English sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/messages.h"
#include "cli_run.h"
#include "device/protocol/system_protocol.h"

namespace quorvex::cli {
namespace {

using nlohmann::json;
using testing::runWith;
using testing::TempFile;

// Trace lines that start with `prefix` ("out 05 04 00").
std::size_t countLines(const std::vector<std::string>& lines, const std::string& prefix) {
  // Matches at the start of a line only, so the direction and the command bytes have to be the
  // first things in it.
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// A table of 6 rows by 21 columns, 126 keys. R runs from 0 to 125, so no two keys share a colour
// and the values still fit in a byte. The tests below expect it to be written as 9 pages.
json ledTable() {
  json rows = json::array();
  for (int r = 0; r < 6; ++r) {
    json row = json::array();
    for (int c = 0; c < 21; ++c) row.push_back({{"R", r * 21 + c}, {"G", c}, {"B", r}, {"isCustom", true}});
    rows.push_back(row);
  }
  return rows;
}

// With a latency of 150 and a timeout of 100, the first attempt ends at 100 and its reply arrives
// at 150, during the second attempt. The reply to that second attempt, sent at 100, arrives at
// 250, when the next macro has already been requested.
TEST(CliReliability, LateRepliesNeverPassForTheNextMacrosRecord) {
  // Every reply comes after its first attempt ran out; the second attempt's reply then arrives
  // while the next macro is being read.
  const auto r = runWith({"--virtual", "magnetic-wired:latency=150", "--timeout-ms", "100", "call", "getMacroAllData", "4"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const json all = json::parse(r.out);
  // Stops here on a wrong size, because indexing a const JSON array past its end is undefined.
  ASSERT_EQ(all["macroData"].size(), 4u) << r.out;
  // A late reply taken for the next record would show up as a macroId that does not match its
  // position.
  for (int id = 0; id < 4; ++id) EXPECT_EQ(all["macroData"][id]["macroId"], id) << r.out;
}

TEST(CliReliability, QueuedLightingPagesAreAllWrittenBeforeTheCommandEnds) {
  const TempFile trace("lighting.trace");
  const json request = {{"area", "Keyboard"}, {"data", ledTable()}};
  // The latency keeps replies outstanding while pages are queued, so a command that ended without
  // waiting would leave pages out of the trace.
  const auto r = runWith({"--virtual", "magnetic-wired:latency=5", "--trace", trace.str(), "call", "setLightingCustom",
                          request.dump()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(json::parse(r.out), (json{{"pages", 9}}));
  const auto lines = trace.lines();
  // Exactly 9 also means that no page was sent twice.
  EXPECT_EQ(countLines(lines, "out 05 04 00"), 9u);
  EXPECT_EQ(countLines(lines, "in 05 04 00"), 9u) << "every page acknowledged";
}

TEST(CliReliability, PagesTheKeyboardDidNotTakeFailTheCall) {
  const json request = {{"area", "Keyboard"}, {"data", ledTable()}};
  // The short timeout keeps the three lost attempts brief, about 90 ms in all.
  const auto r = runWith({"--virtual", "magnetic-wired:drop=3", "--timeout-ms", "30", "call", "setLightingCustom",
                          request.dump()});
  // Three lost replies cost one page its three attempts: the call says so instead of {pages: 9}.
  EXPECT_EQ(r.code, kExitFailed) << r.out;
  // 8 of 9 shows that the remaining pages were still written after one had failed, and that the
  // message counts what was really taken.
  EXPECT_NE(r.err.find("Only 8 of 9 lighting pages of Keyboard were written"), std::string::npos) << r.err;
}

TEST(CliReliability, ImportWritesEveryLightingPage) {
  const TempFile file("import.json");
  ASSERT_EQ(runWith({"--virtual", "magnetic-wired", "export", file.str(), "--no-encrypt"}).code, kExitOk);
  // Only the import is given this trace, so the counts below contain nothing of the export.
  const TempFile trace("import.trace");
  const auto r = runWith({"--virtual", "magnetic-wired:latency=2", "--trace", trace.str(), "import", file.str(), "--no-encrypt"});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(countLines(trace.lines(), "out 05 04 00"), 9u);
  EXPECT_EQ(countLines(trace.lines(), "in 05 04 00"), 9u);
}

TEST(CliReliability, FirmwareThatCannotFitIsRefusedBeforeTheSwitch) {
  const TempFile empty("empty.bin");
  empty.write({});
  const TempFile huge("huge.bin");
  // One byte over the capacity, the smallest image that cannot fit.
  huge.write(std::vector<std::uint8_t>(proto::kFirmwareCapacity + 1, 0x5a));
  // Holds references, so the temporary files are not copied; they are declared before the table
  // and outlive it.
  const struct {
    const TempFile& image;
    const char* message;
  } cases[] = {{empty, "The firmware image is empty"},
               {huge, "The firmware image is larger than the keyboard can hold"}};
  for (const auto& c : cases) {
    const TempFile trace("refused.trace");
    const auto r = runWith({"--virtual", "magnetic-wired", "--trace", trace.str(), "flash", c.image.str(),
                            "--to-boot-delay", "10", "--to-app-delay", "10"});
    EXPECT_EQ(r.code, kExitFailed) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The keyboard still runs its application, so a refused image leaves it usable. The next test
    // shows the other outcome.
    EXPECT_NE(r.err.find("Keyboard state: application"), std::string::npos) << r.err;
    EXPECT_EQ(countLines(trace.lines(), "out 08 "), 0u) << "nothing of the update was sent";
  }
}

TEST(CliReliability, FailedUpdateSaysTheKeyboardWaitsInItsBootLoader) {
  const TempFile image("bad.bin");
  image.write(std::vector<std::uint8_t>(600, 0x11));  // not an image the virtual boot loader accepts
  // 600 bytes pass the size checks, so the image is refused only after the keyboard has switched.
  // That is why the state reported below is bootLoader and not application.
  const auto r = runWith({"--virtual", "magnetic-wired:restart=30", "flash", image.str(), "--to-boot-delay", "150",
                          "--to-app-delay", "150"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("The keyboard rejected the firmware image"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Keyboard state: bootLoader"), std::string::npos) << r.err;
}

TEST(CliReliability, AMissingFeatureIsNamedNotReportedAsATimeout) {
  // The short timeout would soon produce the timeout message if the request were sent and left
  // unanswered; the expected text names the missing feature instead.
  const auto r = runWith({"--virtual", "magnetic-wired", "--timeout-ms", "30", "call", "getVoiceParams"});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("This keyboard has no voice playback."), std::string::npos) << r.err;
}

// describeFailure puts an English sentence first and keeps the internal text in brackets, so that
// it can still be searched for. "timeout" gets a sentence without brackets, and text that is
// already English passes unchanged. Known texts are also found with something before or after
// them, as in "Import: 解析文件失败: bad", and an unknown Chinese text gets a general sentence.
TEST(CliMessages, InternalTextsReadAsEnglishSentences) {
  const struct {
    const char* text;
    const char* sentence;
  } cases[] = {
      {"InputReportManager未初始化", "The keyboard is not open: it was closed or unplugged. (InputReportManager未初始化)"},
      {"读取文件失败", "The file could not be read. (读取文件失败)"},
      {"空间不足", "The keyboard has no room left for it. (空间不足)"},
      {"Vali Failed", "The keyboard rejected the firmware image (validation failed). (Vali Failed)"},
      {"timeout", "The keyboard did not answer in time."},
      {"文件大小超过限制: 10MB", "The file is too large. (文件大小超过限制: 10MB)"},
      {"[json.exception.parse_error.101] parse error at line 1, column 1",
       "The data is not valid JSON. ([json.exception.parse_error.101] parse error at line 1, column 1)"},
      {"Import: 解析文件失败: bad", "The file is not a valid configuration file. (Import: 解析文件失败: bad)"},
      {"Already English.", "Already English."},
      {"某种未知错误", "The operation failed. (某种未知错误)"},
  };
  for (const auto& c : cases) EXPECT_EQ(describeFailure(c.text), c.sentence) << c.text;
}

}  // namespace
}  // namespace quorvex::cli
