/*
 * Turns a one-line description of a virtual keyboard into its configuration. The parser cuts the
 * text at the first colon, checks the model against the known ones, then hands each
 * comma-separated item to option(), which fills in the fault settings. Every error ends in fail(),
 * which throws with the whole text quoted, so a caller gets a complete result or an exception.
 */
#include "sim/virtual_keyboard_config.h"

#include <charconv>
#include <stdexcept>

#include "sim/keyboard_model.h"

namespace quorvex::sim {
namespace {

// Shown in error messages only; keep it in step with the names option() compares.
constexpr std::string_view kOptionNames = "latency, silent, drop, unplug, replug, restart, send";
constexpr int kMaxDrops = 1'000'000;

class TextParser {
 public:
  // Keeps a view, so the text must outlive the parser. Results accumulate, so a parser serves for
  // one parse.
  explicit TextParser(std::string_view text) : text_(text) {}

  VirtualKeyboardConfig parse() {
    const std::size_t colon = text_.find(':');
    // Without a colon the count is npos and the whole text is the model name.
    result_.model = std::string(text_.substr(0, colon));
    if (result_.model.empty()) fail("model name missing");
    if (findModel(result_.model) == nullptr) {
      fail("unknown model '" + result_.model + "' (known models: " + modelNames() + ")");
    }
    if (colon == std::string_view::npos) return result_;
    std::string_view rest = text_.substr(colon + 1);
    if (rest.empty()) fail("no options after ':'");
    // Tests for the last item after parsing it, so a trailing comma leaves an empty item, which
    // option() refuses.
    while (true) {
      const std::size_t comma = rest.find(',');
      option(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
    return result_;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("virtual keyboard \"" + std::string(text_) + "\": " + what);
  }

  // A repeated option overwrites the earlier value, except send, which adds another report.
  void option(std::string_view item) {
    if (item.empty()) fail("empty option");
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) fail("option '" + std::string(item) + "' needs a value (name=value)");
    const std::string_view name = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    FaultOptions& f = result_.faults;
    if (name == "latency") {
      f.latencyMs = number(name, value, kMaxFaultMs);
    } else if (name == "silent") {
      if (value != "0" && value != "1") fail("silent: expected 0 or 1, got '" + std::string(value) + "'");
      f.silent = value == "1";
    } else if (name == "drop") {
      f.dropReplies = number(name, value, kMaxDrops);
    } else if (name == "unplug") {
      f.unplugAfterMs = number(name, value, kMaxFaultMs);
    } else if (name == "replug") {
      f.replugAfterMs = number(name, value, kMaxFaultMs);
    } else if (name == "restart") {
      f.restartMs = number(name, value, kMaxFaultMs);
    } else if (name == "send") {
      f.unsolicited.push_back(send(value));
    } else {
      fail("unknown option '" + std::string(name) + "' (known options: " + std::string(kOptionNames) + ")");
    }
  }

  int number(std::string_view name, std::string_view value, int max) const {
    int n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The end test refuses trailing text such as "20ms", and the error code catches numbers too
    // large for int.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 0 || n > max) {
      fail(std::string(name) + ": '" + std::string(value) + "' is not a whole number from 0 to " +
           std::to_string(max));
    }
    return n;
  }

  std::pair<int, proto::Bytes> send(std::string_view value) const {
    const std::size_t at = value.rfind('@');
    if (at == std::string_view::npos) fail("send: expected HEXBYTES@MS, got '" + std::string(value) + "'");
    // "020301@500" gives 500 and the bytes 02 03 01. Braces evaluate left to right, so a bad time
    // is reported before bad bytes.
    return {number("send", value.substr(at + 1), kMaxFaultMs), hexBytes(value.substr(0, at))};
  }

  proto::Bytes hexBytes(std::string_view hex) const {
    // Never returns, because fail() throws; the code below relies on that.
    const auto bad = [&](const std::string& why) {
      fail("send: bad report bytes '" + std::string(hex) + "': " + why);
    };
    // One dash anywhere makes dashes compulsory between all bytes: "02-03-01" passes, "0203-01"
    // fails after the first byte.
    const bool dashed = hex.find('-') != std::string_view::npos;
    proto::Bytes bytes;
    std::size_t i = 0;
    while (i < hex.size()) {
      // The length test must come first, as it guards the reads of hex[i] and hex[i + 1].
      if (i + 2 > hex.size() || hex[i] == '-' || hex[i + 1] == '-') bad("each byte needs two hex digits");
      std::uint8_t byte = 0;
      const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
      if (ec != std::errc() || end != hex.data() + i + 2) bad("not a hex digit");
      bytes.push_back(byte);
      i += 2;
      if (dashed && i < hex.size()) {
        // Also refuses a dash at the very end, which the loop would otherwise accept.
        if (hex[i] != '-' || i + 1 == hex.size()) bad("bytes must be separated by single '-'");
        ++i;
      }
    }
    if (bytes.empty()) bad("no bytes");
    if (bytes.size() > proto::kReportSize) bad("more than 64 bytes");
    return bytes;
  }

  std::string_view text_;
  VirtualKeyboardConfig result_;
};

}  // namespace

VirtualKeyboardConfig parseVirtualKeyboard(std::string_view text) { return TextParser(text).parse(); }

}  // namespace quorvex::sim
