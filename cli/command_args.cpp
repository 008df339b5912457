/*
 * Sorts a command's arguments into positional words, valued options and switches, and checks them.
 * splitCommandArgs and splitFileArgs share one loop, split, and differ in their rule for
 * positional words: the first compares the count at the end, the second rejects an extra word as
 * soon as it turns up. Both report errors as UsageError, while readFileAtMost writes its reason to
 * `err` and returns nullopt.
 */
#include "cli/command_args.h"

#include <algorithm>
#include <fstream>

#include "app/command_line.h"

namespace quorvex::cli {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Sorts the options out of `args` and hands every positional word to `onWord`.
template <class OnWord>
CommandArgs split(const std::string& command, const std::vector<std::string>& args, const std::vector<std::string>& known,
                  const std::vector<std::string>& switches, OnWord onWord) {
  CommandArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a double dash marks an option, so `-5` or `-` is a positional word.
    if (!a.starts_with("--")) {
      onWord(out, a);
    } else if (contains(switches, a)) {
      out.switches.push_back(a);
    } else if (!contains(known, a)) {
      throw app::UsageError(command + ": unknown option " + a);
    } else if (i + 1 >= args.size()) {
      throw app::UsageError(a + " needs a value");
    } else {
      // The next word becomes the value even if it starts with `--`, and ++i keeps the loop from
      // reading it again. With `--slot` known, `a.wav --slot 2` gives the word a.wav and the pair
      // (--slot, 2).
      out.flags.emplace_back(a, args[++i]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> CommandArgs::flag(const std::string& name) const {
  // The first match wins when an option was given twice.
  for (const auto& [key, value] : flags) {
    if (key == name) return value;
  }
  return std::nullopt;
}

bool CommandArgs::has(const std::string& switchName) const { return contains(switches, switchName); }

CommandArgs splitCommandArgs(const std::string& command, const std::vector<std::string>& args,
                             const std::vector<std::string>& known, std::size_t words) {
  CommandArgs out = split(command, args, known, {}, [](CommandArgs& o, const std::string& w) { o.words.push_back(w); });
  if (out.words.size() != words) {
    throw app::UsageError(command + " takes " + std::to_string(words) + " argument" + (words == 1 ? "" : "s") +
                     " besides its options");
  }
  return out;
}

CommandArgs splitFileArgs(const std::string& command, const std::vector<std::string>& args,
                          const std::vector<std::string>& known, const std::vector<std::string>& switches) {
  CommandArgs out = split(command, args, known, switches, [&command](CommandArgs& o, const std::string& w) {
    if (!o.words.empty()) throw app::UsageError(command + " takes one FILE");
    o.words.push_back(w);
  });
  if (out.words.empty()) throw app::UsageError(command + " needs a FILE");
  return out;
}

int wholeNumberArg(const std::string& flag, const std::string& text, int min, int max) {
  const std::optional<int> value = app::wholeNumber(text, min, max);
  if (!value) {
    throw app::UsageError(flag + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                          ", not '" + text + "'");
  }
  return *value;
}

std::optional<proto::Bytes> readFileAtMost(const std::string& path, std::uint64_t limit, const std::string& tooBig,
                                           std::ostream& err) {
  // Opening at the end makes tellg return the size, so the limit is checked before memory is
  // allocated for the content.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    err << "Cannot read " << path << "\n";
    return std::nullopt;
  }
  const auto size = static_cast<std::uint64_t>(in.tellg());
  if (size > limit) {
    err << path << " is " << size << " bytes; " << tooBig << "\n";
    return std::nullopt;
  }
  proto::Bytes bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // A read that gets fewer than `size` bytes sets the fail state, so a file that shrank after it
  // was measured is reported instead of returned half filled.
  if (!in) {
    err << "Cannot read " << path << "\n";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace quorvex::cli
