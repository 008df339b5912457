/*
 * Maps command-line words onto RuntimeArgs one option at a time, then turns the result into
 * RuntimeOptions. The caller owns the loop and the index, and handles any word refused here.
 */
#include "app/runtime_args.h"

namespace quorvex::app {

RuntimeOptions RuntimeArgs::runtimeOptions(std::optional<services::ServiceSettings> services) const {
  hid::TransportOptions transport;
  transport.replyTimeoutMs = timeoutMs;
  return RuntimeOptions{virtuals, !noReal, trace, transport, std::move(services)};
}

bool readRuntimeOption(const std::vector<std::string>& args, std::size_t& i, RuntimeArgs& into,
                       const NumberError& numberError) {
  // Bound before value() moves `i`, so error texts name the option rather than its value.
  const std::string& option = args[i];
  auto value = [&]() -> const std::string& {
    // For {"--trace", "f"} and i = 0 this returns "f" with i = 1; for {"--trace"} alone it throws.
    if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
    return args[++i];
  };
  if (option == "--virtual") {
    into.virtuals.push_back(value());
  } else if (option == "--trace") {
    into.trace = value();
  } else if (option == "--timeout-ms") {
    const std::string& text = value();
    const auto ms = wholeNumber(text, 1, kMaxTimeoutMs);
    if (!ms) throw UsageError(numberError(option, text, 1, kMaxTimeoutMs));
    into.timeoutMs = *ms;
  } else if (option == "--no-real") {
    into.noReal = true;
  } else if (option == "-v" || option == "--verbose") {
    into.verbose = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace quorvex::app
