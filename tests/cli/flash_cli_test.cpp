// quorvexctl flash and virtual-image, in process, against virtual keyboards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/cli_app.h"
#include "cli/flash_command.h"
#include "cli_run.h"

namespace quorvex::cli {
namespace {

using testing::runWith;

// Drives a firmware update from end to end: one command builds an image file, another flashes it
// to a virtual keyboard, and the tests read the printed progress and the outcome. The fixture's
// helper makes the images and can damage one, so the same path serves both accepted and rejected
// updates. The short delays are appended after the flash command and its file, because they are
// options of that command.
class FlashCli : public testing::TempDirTest {
 protected:
  FlashCli() : TempDirTest("flash") {}

  // Builds the file with the virtual-image command, so a fault there shows up in the flash tests
  // too. It uses EXPECT because ASSERT can only be used in a function that returns void. A corrupt
  // image keeps its size, which leaves its content as the reason for the rejection.
  std::string image(const std::string& name, const std::string& size, bool corrupt = false) {
    const std::string file = path(name);
    const auto r = runWith({"virtual-image", file, "--version", "1.4.2.0", "--size", size});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    if (corrupt) {
      // Opening with both in and out keeps the existing bytes; out alone would empty the file.
      // Offset 20 is then overwritten in place.
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(20);
      f.put('\x5a');
    }
    return file;
  }
};

// Shortens the waits around the two switches so that the tests run quickly. The keyboards flashed
// with these delays use restart=30, well below 150, so they are back before the wait ends.
const std::vector<std::string> kFastDelays = {"--to-boot-delay", "150", "--to-app-delay", "150"};

TEST_F(FlashCli, UpdatesTheKeyboardWithProgressLines) {
  std::vector<std::string> args = {"--virtual", "magnetic-wired:restart=30", "flash", image("good.bin", "5600")};
  args.insert(args.end(), kFastDelays.begin(), kFastDelays.end());
  const auto r = runWith(args);
  ASSERT_EQ(r.code, kExitOk) << r.err << r.out;
  EXPECT_NE(r.out.find("starting the update\nboot loader requested\n"), std::string::npos) << r.out;
  // With 5600 bytes a report falls exactly on the half: 2800 / 5600 = 50%.
  EXPECT_NE(r.out.find("writing 50% (2800/5600 bytes)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("writing 100% (5600/5600 bytes)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Firmware updated: the keyboard runs application firmware 1.4.2.0"), std::string::npos)
      << r.out;
}

TEST_F(FlashCli, DrawsABarOnATerminal) {
  std::vector<std::string> args = {"--virtual", "bootloader:restart=30", "flash", image("good.bin", "560")};
  args.insert(args.end(), kFastDelays.begin(), kFastDelays.end());
  // The second argument makes the run behave as on a terminal: the progress is then a bar redrawn
  // after a carriage return instead of separate lines.
  const auto r = runWith(args, true);
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The bar has 30 cells, so 50% fills 15 of them. The percentage is padded to three places, hence
  // two spaces before 50 and one before 100.
  EXPECT_NE(r.out.find("\r[###############...............]  50%  writing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r[##############################] 100%"), std::string::npos) << r.out;
}

TEST_F(FlashCli, RejectedImageFailsAndABootLoaderTakesAGoodOne) {
  std::vector<std::string> bad = {"--virtual", "magnetic-wired:restart=30", "flash", image("bad.bin", "560", true)};
  bad.insert(bad.end(), kFastDelays.begin(), kFastDelays.end());
  const auto r = runWith(bad);
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("Firmware update failed: The keyboard rejected the firmware image (validation failed). (Vali Failed)"),
            std::string::npos)
      << r.err;
  // A keyboard waiting in its boot loader takes a good image.
  std::vector<std::string> good = {"--virtual", "bootloader:restart=30", "flash", image("good.bin", "560")};
  good.insert(good.end(), kFastDelays.begin(), kFastDelays.end());
  // This run starts its own keyboard in the boot loader through the bootloader spec; it does not
  // carry on with the one from the first run.
  const auto again = runWith(good);
  EXPECT_EQ(again.code, kExitOk) << again.err;
  EXPECT_NE(again.out.find("Firmware updated: the keyboard runs application firmware 1.4.2.0"), std::string::npos)
      << again.out;
}

TEST_F(FlashCli, BadInputIsRefusedBeforeAnythingIsSent) {
  // a.bin is not created here, so a usage error for its bad options shows that they are checked
  // before the file is opened. missing.bin comes with a correct command line and therefore fails
  // with the other code.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"flash"}, kExitUsage, "flash needs a FILE"},
      {{"flash", (dir / "missing.bin").string()}, kExitFailed, "Cannot read"},
      {{"flash", "a.bin", "--to-boot-delay", "soon"}, kExitUsage, "--to-boot-delay takes a whole number"},
      {{"flash", "a.bin", "--fast", "1"}, kExitUsage, "unknown option --fast"},
      {{"virtual-image", "x.bin", "--version", "1.2"}, kExitUsage, "--version takes four numbers"},
      {{"virtual-image", "x.bin", "--size", "3"}, kExitUsage, "--size must be at least 12"},
  };
  for (const auto& c : cases) {
    // A keyboard is present in these runs, so the refusal cannot come from the lack of one.
    std::vector<std::string> args = {"--virtual", "magnetic-wired"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = runWith(args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace quorvex::cli
