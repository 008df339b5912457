// The runtime options both front ends read (app/runtime_args.h): what each sets, and the usage
// errors, worded as the front end asks.
#include <gtest/gtest.h>

#include "app/runtime_args.h"
#include "cli/cli_options.h"

namespace quorvex::app {
namespace {

// Feeds word lists to the reader of the shared runtime options and checks the fields it sets, the
// words it leaves alone and the errors it throws. The reader takes a callback that words number
// errors for the front end; this one joins option, text and range in a plain form that the
// expected messages can repeat. The last test goes through the command line's own parser to show
// where reading stops.
std::string numberError(const std::string& option, const std::string& text, int min, int max) {
  return option + " " + text + " " + std::to_string(min) + ".." + std::to_string(max);
}

RuntimeArgs readAll(const std::vector<std::string>& args) {
  RuntimeArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The index is passed by reference: an option with a value moves it on to that value, and the
    // loop then steps to the next option. False means the word is not a runtime option, which in
    // these lists is a mistake in the test.
    if (!readRuntimeOption(args, i, out, numberError)) throw std::logic_error("not a runtime option: " + args[i]);
  }
  return out;
}

TEST(RuntimeArgs, EachOptionSetsItsField) {
  // --virtual may be repeated; its values are collected in the order given.
  const RuntimeArgs a = readAll({"--virtual", "magnetic-wired", "--virtual", "tri-mode:latency=5", "--trace", "t.log",
                                 "--timeout-ms", "250", "--no-real", "-v"});
  EXPECT_EQ(a.virtuals, (std::vector<std::string>{"magnetic-wired", "tri-mode:latency=5"}));
  EXPECT_EQ(a.trace, "t.log");
  EXPECT_EQ(a.timeoutMs, 250);
  EXPECT_TRUE(a.noReal);
  EXPECT_TRUE(a.verbose);
  EXPECT_TRUE(readAll({"--verbose"}).verbose);

  const RuntimeOptions options = a.runtimeOptions();
  EXPECT_EQ(options.virtuals, a.virtuals);
  // The sense is turned round here: noReal becomes real = false, and without the option real is
  // true, as the last line checks.
  EXPECT_FALSE(options.real);
  EXPECT_EQ(options.trace, "t.log");
  EXPECT_EQ(options.transport.replyTimeoutMs, 250);
  EXPECT_FALSE(options.services.has_value());
  EXPECT_TRUE(RuntimeArgs{}.runtimeOptions().real);
}

TEST(RuntimeArgs, OtherWordsAreLeftToTheFrontEnd) {
  RuntimeArgs a;
  const std::vector<std::string> args{"--browser", "list", "--device"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Kept because the call could change i, and a refused word must leave it where it was.
    const std::size_t at = i;
    EXPECT_FALSE(readRuntimeOption(args, i, a, numberError)) << args[at];
    EXPECT_EQ(i, at) << "a word after " << args[at] << " was taken";
  }
  EXPECT_TRUE(a.virtuals.empty());
  EXPECT_EQ(a.timeoutMs, 1000);
}

TEST(RuntimeArgs, BadValuesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The range includes both ends, so 0 and 600001 are the nearest values outside it. "12ms" shows
  // that the whole text has to be a number, not just its start.
  const Case cases[] = {
      {{"--virtual"}, "--virtual needs a value"},
      {{"--trace"}, "--trace needs a value"},
      {{"--timeout-ms"}, "--timeout-ms needs a value"},
      {{"--timeout-ms", "0"}, "--timeout-ms 0 1..600000"},
      {{"--timeout-ms", "600001"}, "--timeout-ms 600001 1..600000"},
      {{"--timeout-ms", "12ms"}, "--timeout-ms 12ms 1..600000"},
  };
  for (const auto& c : cases) {
    try {
      readAll(c.args);
      // Reached only when readAll returns without throwing, which would otherwise pass unnoticed.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(RuntimeArgs, TheCommandLineReadsThemBeforeItsCommandOnly) {
  // Reading stops at the first word that is no option, "call". What follows belongs to the
  // command, so this --virtual ends up in args and not in the runtime options.
  const cli::CliOptions o = cli::parseOptions({"--no-real", "--timeout-ms", "40", "call", "--virtual", "x"});
  EXPECT_TRUE(o.runtime.noReal);
  EXPECT_EQ(o.runtime.timeoutMs, 40);
  EXPECT_TRUE(o.runtime.virtuals.empty());
  EXPECT_EQ(o.command, "call");
  EXPECT_EQ(o.args, (std::vector<std::string>{"--virtual", "x"}));
}

}  // namespace
}  // namespace quorvex::app
