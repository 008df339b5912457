/*
 * Turns the argument list into HostOptions in one pass from left to right. Each argument is
 * offered first to the runtime option reader shared through app, then compared with the host's own
 * options; an option seen twice keeps its last value. Bad input leaves through app::UsageError,
 * which main prints together with the usage text.
 */
#include "src/host_options.h"

#include "sim/keyboard_model.h"

namespace quorvex::host {

namespace {

// Also handed to app::readRuntimeOption, so number errors there can use the same wording. For
// --port and "abc" it gives: --port expects a number from 0 to 65535, not "abc".
std::string numberError(const std::string& option, const std::string& text, int min, int max) {
  return option + " expects a number from " + std::to_string(min) + " to " + std::to_string(max) + ", not \"" + text + "\"";
}

int parseInt(const std::string& text, const std::string& option, int min, int max) {
  const std::optional<int> value = app::wholeNumber(text, min, max);
  if (!value) throw app::UsageError(numberError(option, text, min, max));
  return *value;
}

}  // namespace

// The model list is asked of sim::modelNames() when the text is built, not written out here.
std::string hostUsageText() {
  return "usage: quorvex [--browser [--port N] [--no-open]] [--virtual MODEL[:option=value,...]]...\n"
         "               [--trace FILE] [--timeout-ms N] [--no-real] [-v] [--version]\n"
         "               [--service-url URL] [--service-timeout-ms N] [--settings FILE] [--fake-service]\n"
         "               [--ui-dir DIR]\n"
         "  --browser      serve the interface on 127.0.0.1 to a web browser (the default without a display)\n"
         "  --port N       port of browser mode; 0 (the default) picks a free one\n"
         "  --no-open      only print the address, do not start a browser\n"
         "  --virtual M    add a virtual keyboard (models: " + sim::modelNames() + ")\n"
         "  --trace FILE   write every report sent and received to FILE\n"
         "  --timeout-ms N reply wait per attempt (default 1000)\n"
         "  --no-real      leave this machine's own HID devices out\n"
         "  -v             diagnostics on standard error\n"
         "  --service-url URL, --service-timeout-ms N, --settings FILE\n"
         "                 the online service's address and reply limit, Quorvex's settings file\n"
         "  --fake-service start with the built-in fake online service (synthetic switch data and\n"
         "                 firmware for the virtual keyboards)\n"
         "  --ui-dir DIR   serve the interface built into DIR (`npm run build -- --outDir DIR` in ui/)\n"
         "                 instead of the one packed into quorvex\n";
}

HostOptions parseHostOptions(const std::vector<std::string>& args) {
  HostOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i onto it, so the loop's own step goes past it: with
    // --port 8080 at i = 0, it returns args[1], and the next turn starts at i = 2. The reference a
    // was bound before the move, so errors still name the option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw app::UsageError(a + " needs a value");
      return args[++i];
    };
    if (app::readRuntimeOption(args, i, o.runtime, numberError)) continue;
    if (a == "--browser") o.browser = true;
    else if (a == "--port") o.port = parseInt(value(), a, 0, 65535);
    else if (a == "--no-open") o.noOpen = true;
    else if (a == "--self-test") o.selfTest = value();
    else if (a == "--self-test-connect") o.selfTestConnect = true;
    else if (a == "--self-test-file") o.selfTestFile = value();
    else if (a == "--fake-service") o.fakeService = true;
    else if (a == "--ui-dir") o.uiDir = value();
    else if (a == "-h" || a == "--help") o.help = true;
    else if (a == "--version") o.version = true;
    else throw app::UsageError("unknown option " + a);
  }
  return o;
}

}  // namespace quorvex::host
