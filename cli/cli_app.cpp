/*
 * Turns one command line into an exit code. runCli parses the options and answers the commands
 * that need no runtime straight away; for the rest it builds a Runtime and spawns a Session
 * coroutine on its io loop. Apart from `ops` and `list`, a command gets the chosen keyboard opened
 * first if there is one, and the device queues are drained before the session ends. The completion
 * handler in runCli then turns an escaped exception into a message and a code, shuts the runtime
 * down and stops the loop, which lets runCli return.
 */
#include "cli/cli_app.h"

#include <cstdio>
#include <iomanip>
#include <sstream>

#include "app/runtime.h"
#include "cli/cli_options.h"
#include "cli/export_command.h"
#include "cli/keys_command.h"
#include "cli/flash_command.h"
#include "cli/messages.h"
#include "cli/online_command.h"
#include "cli/screen_command.h"
#include "cli/voice_command.h"
#include "device/protocol/capabilities.h"
#include "device/protocol/enums.h"
#include "device/sdk/operations/device_operations.h"
#include "sim/keyboard_model.h"
#include "util/errors.h"
#include "util/log.h"

namespace quorvex::cli {

std::string usageText() {
  return "usage: quorvexctl [--virtual MODEL[:option=value,...]]... [--device ID|INDEX] [--trace FILE]\n"
         "                  [--timeout-ms N] [--no-real] [--json] [-v] COMMAND [ARG...]\n"
         "commands:\n"
         "  list                   every matching keyboard: index, id, vid:pid, usage page, product\n"
         "  info                   protocol version, device information and features of the keyboard\n"
         "  ops                    every operation with its argument shape (--json: name, args, result, progress)\n"
         "  call OPERATION [ARG..] call an operation; each ARG is one JSON value (a bare word is a string)\n"
         "  flash FILE [--to-boot-delay MS] [--to-app-delay MS]\n"
         "                         update the keyboard's firmware with the image in FILE\n"
         "  screen upload GIF [--slot N] [--start K] [--crop center|X,Y]\n"
         "                         send an animation to the keyboard's screen\n"
         "  screen boot N          play image slot N when the keyboard starts\n"
         "  voice convert IN OUT --rate R --depth D\n"
         "                         convert an audio file into the keyboard's WAV form (no keyboard needed)\n"
         "  voice upload FILE --slot N\n"
         "                         store a WAV file as the keyboard's voice N\n"
         "  export FILE [--no-encrypt]  write the keyboard's configuration to FILE\n"
         "  import FILE [--no-encrypt]  write the configuration in FILE to the keyboard\n"
         "  online axis-list|axis-list-v3|firmware-pack [FILE]|download URL FILE [--fake-service]\n"
         "                         query the online service (--service-url URL, --service-timeout-ms N)\n"
         "  models                 the virtual keyboard models\n"
         "  keys [LAYER]           the keys of layer LAYER (0 main, 1-3 Fn; default 0) as a grid of names\n"
         "  virtual-image FILE [--version A.B.C.D] [--size N]\n"
         "                         write a firmware image the virtual keyboards accept\n"
         "virtual keyboard options: latency=MS, silent=0|1, drop=N, unplug=MS, replug=MS, restart=MS,\n"
         "                          send=HEX@MS\n"
         "models: " + sim::modelNames() + "\n";
}

namespace {

// `width` is a minimum: hex(255, 4) gives 00ff, and a longer value is not cut. A negative int
// prints as its unsigned bit pattern, so a 32-bit id with the top bit set still shows its eight
// digits.
std::string hex(int value, int width) {
  std::ostringstream s;
  s << std::hex << std::setw(width) << std::setfill('0') << value;
  return s.str();
}

// The number in front is the position in getDevices' result, the same one that select compares
// with `--device INDEX`.
void printList(const std::vector<hid::DeviceRecord>& devices, std::ostream& out) {
  if (devices.empty()) {
    out << "No keyboard found.\n";
    return;
  }
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto& d = devices[i];
    out << i << "  " << d.id << "  " << hex(d.vendorId, 4) << ":" << hex(d.productId, 4) << "  0x"
        << hex(d.usagePage, 4) << "  " << d.productName << "\n";
  }
}

// Joins the names whose value is true: {"a": true, "b": false, "c": true} gives "a c", and a group
// with none set gives "-". The values must be booleans, since get<bool> throws on another type.
std::string flags(const nlohmann::json& group) {
  std::string out;
  for (const auto& [name, on] : group.items()) {
    if (on.get<bool>()) out += (out.empty() ? "" : " ") + name;
  }
  return out.empty() ? "-" : out;
}

void printInfo(const hid::DeviceRecord& d, const proto::ProtocolVersion& v, const proto::DeviceInfo& info,
               const proto::DeviceFeature& features, std::ostream& out) {
  const auto category = proto::enumName(proto::DeviceCategoryTable, info.type).value_or("unknown");
  const auto family = proto::enumName(proto::DeviceTypeTable, info.subType).value_or("unknown");
  const auto f = proto::toJson(features);
  out << "Device:     " << d.productName << " (" << hex(d.vendorId, 4) << ":" << hex(d.productId, 4)
      << ", usage page 0x" << hex(d.usagePage, 4) << ", id " << d.id << ")\n"
      << "Protocol:   " << v.text() << "\n"
      << "Type:       " << info.type << " (" << category << "), subType " << info.subType << " (" << family << ")\n"
      << "Board id:   0x" << hex(static_cast<int>(info.boardId), 8) << "\n"
      << "Firmware:   " << info.appVersion << "\n"
      << "PCB:        " << info.pcbVersion << "\n"
      << "Run mode:   " << info.runModeVersion << (info.inBootLoader() ? " (boot loader)" : " (application)") << "\n"
      << "Serial:     " << info.sn << "\n"
      << "Build:      " << info.timestamp << "\n"
      << "Axis:       " << flags(f["axisType"]) << "\n"
      << "Connection: " << flags(f["connectionMode"]) << "\n"
      << "Basic:      " << flags(f["basicFunctions"]) << "\n"
      << "Extended:   " << flags(f["extendedFunctions"]) << "\n";
}

// Runs one command. It keeps references only, so the runtime, the options and both streams must
// outlive the coroutine; runCli holds them until the io loop has returned.
class Session {
 public:
  Session(app::Runtime& rt, const CliOptions& o, std::ostream& out, std::ostream& err, bool terminal)
      : rt_(rt), sdk_(rt.sdk()), o_(o), out_(out), err_(err), terminal_(terminal) {}

  // The command, then whatever it left in the device queues: the loop stops right after, and a
  // write still queued would be lost without a word.
  Awaitable<int> runAndDrain() {
    // A co_await is not allowed inside a catch block, so the exception is kept here, the queues
    // are drained after the handler, and only then is it thrown on.
    std::exception_ptr failure;
    int code = kExitFailed;
    try {
      code = co_await run();
    } catch (...) {
      failure = std::current_exception();
    }
    co_await sdk_.deviceBase().drain();
    if (failure) std::rethrow_exception(failure);
    co_return code;
  }

 private:
  Awaitable<int> run() {
    // The operation table needs no keyboard, so this is answered before the devices are looked up.
    if (o_.command == "ops") co_return ops();
    auto devices = co_await sdk_.getDevices();
    if (o_.command == "list") {
      printList(devices, out_);
      co_return kExitOk;
    }
    std::optional<hid::DeviceRecord> device;
    // With no keyboard and no --device, `device` stays empty and each command deals with that
    // itself. A --device that was given goes to select even when the list is empty, so the user
    // hears that this keyboard is missing. The condition also keeps select from calling front() on
    // an empty list.
    if (!devices.empty() || !o_.device.empty()) {
      device = select(devices);
      if (!device) co_return kExitUsage;
      if (!sdk_.init(device->id)) {
        err_ << "Cannot open the keyboard " << device->id << "\n";
        co_return kExitFailed;
      }
    }
    if (o_.command == "info") co_return co_await info(device);
    if (o_.command == "call") co_return co_await call();
    if (o_.command == "flash") {
      if (!device) {
        err_ << "No keyboard found.\n";
        co_return kExitFailed;
      }
      co_return co_await flashCommand(sdk_, o_.args, terminal_, out_, err_);
    }
    if (o_.command == "screen" || o_.command == "voice") {
      if (!device) {
        err_ << "No keyboard found.\n";
        co_return kExitFailed;
      }
      if (o_.command == "screen") co_return co_await screenCommand(sdk_, o_.args, terminal_, out_, err_);
      // runCli has already handled the other voice commands, so only `upload` arrives here.
      co_return co_await voiceCommand(sdk_, o_.args, terminal_, out_, err_);
    }
    if (o_.command == "keys") {
      if (!device) {
        err_ << "No keyboard found.\n";
        co_return kExitFailed;
      }
      co_return co_await keysCommand(sdk_, o_.args, o_.json, out_, err_);
    }
    // Export and import look for the keyboard themselves, after parsing their arguments, so a
    // usage error is reported ahead of a missing keyboard.
    if (o_.command == "export") co_return co_await exportCommand(sdk_, o_.args, terminal_, out_, err_);
    if (o_.command == "import") co_return co_await importCommand(sdk_, o_.args, terminal_, out_, err_);
    if (o_.command == "online") co_return co_await onlineCommand(sdk_, rt_.io().get_executor(), o_.args, out_, err_);
    err_ << "Unknown command " << o_.command << "\n" << usageText();
    co_return kExitUsage;
  }

  // Without --device the first keyboard is taken. A text of digits only is an index, anything else
  // an id. The index is compared as text, so "1" picks the second keyboard while "01" matches
  // none. Needs a non-empty list when no --device was given.
  std::optional<hid::DeviceRecord> select(const std::vector<hid::DeviceRecord>& devices) {
    if (o_.device.empty()) return devices.front();
    const bool index = o_.device.find_first_not_of("0123456789") == std::string::npos;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (index ? std::to_string(i) == o_.device : devices[i].id == o_.device) return devices[i];
    }
    err_ << "No keyboard with " << (index ? "index " : "id ") << o_.device << "\n";
    return std::nullopt;
  }

  int ops() {
    if (o_.json) {
      out_ << sdk::describeOperations(sdk_.operations().all()).dump(2) << "\n";
      return kExitOk;
    }
    for (const auto& op : sdk_.operations().all()) {
      out_ << op.name << op.args << " -> " << op.result << (op.progress ? ", reports progress" : "") << "\n";
    }
    return kExitOk;
  }

  Awaitable<int> info(const std::optional<hid::DeviceRecord>& device) {
    if (!device) {
      err_ << "No keyboard found.\n";
      co_return kExitFailed;
    }
    // All three answers are read before anything is printed, so a failed exchange leaves no
    // partial report; its exception ends up in runCli's completion handler.
    const auto version = co_await sdk_.getProtocolVersion();
    const auto info = co_await sdk_.getDevicesInfo();
    const auto features = co_await sdk_.getDeviceFeature();
    if (o_.json) {
      out_ << nlohmann::json{{"device", hid::toJson(*device)},
                             {"protocolVersion", version.text()},
                             {"deviceInfo", proto::toJson(info)},
                             {"features", proto::toJson(features)},
                             {"capabilities", proto::toJson(proto::capabilities(version, info))}}
                  .dump(2)
           << "\n";
    } else {
      printInfo(*device, version, info, features, out_);
    }
    co_return kExitOk;
  }

  Awaitable<int> call() {
    if (o_.args.empty()) {
      err_ << "call needs an operation name\n";
      co_return kExitUsage;
    }
    const auto* op = sdk_.operations().find(o_.args.front());
    if (!op) {
      err_ << "Unknown operation " << o_.args.front() << " (see quorvexctl ops)\n";
      co_return kExitUsage;
    }
    nlohmann::json args = nlohmann::json::array();
    // Word 0 is the operation name, so the arguments start at 1: `call OPERATION 3 abc` passes [3,
    // "abc"]. A malformed argument throws UsageError from here, before the operation starts.
    for (std::size_t i = 1; i < o_.args.size(); ++i) args.push_back(parseCallArgument(o_.args[i]));
    // Progress goes to `err` so that `out` carries nothing but the JSON result.
    auto progress = [this](const nlohmann::json& p) { err_ << "progress " << p.dump() << "\n"; };
    nlohmann::json result;
    std::string failure;
    try {
      result = co_await op->call(args, progress);
    } catch (const UsageError&) {
      // Goes on to runCli, which answers with kExitUsage, instead of being reported below as a
      // failed operation.
      throw;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Some operations hand their failure back as a value {error}; it is a failure all the same.
    if (failure.empty() && result.is_object() && result.size() == 1 && result.contains("error") &&
        result["error"].is_string()) {
      out_ << result.dump(2) << "\n";
      failure = result["error"].get<std::string>();
    } else if (failure.empty()) {
      // An object with further keys beside `error`, or with an `error` that is not a string, is an
      // ordinary result and exits with kExitOk.
      out_ << result.dump(2) << "\n";
      co_return kExitOk;
    }
    err_ << o_.args.front() << " failed: " << co_await explain(o_.args.front(), failure) << "\n";
    co_return kExitFailed;
  }

  // The failure in English; a keyboard that did not answer because it lacks the feature is told so.
  Awaitable<std::string> explain(const std::string& operation, const std::string& failure) {
    // Only an operation that needs a feature costs one more exchange, to read the feature flags.
    if (isTimeout(failure) && !missingFeature(operation, proto::DeviceFeature{}).empty()) {
      std::string missing;
      try {
        missing = missingFeature(operation, co_await sdk_.getDeviceFeature());
      } catch (const std::exception&) {
        // The keyboard answers nothing at all; the plain sentence says that.
      }
      if (!missing.empty()) co_return missing + " It did not answer " + operation + ".";
    }
    co_return describeFailure(failure);
  }

  app::Runtime& rt_;
  sdk::DeviceSdk& sdk_;
  const CliOptions& o_;
  std::ostream& out_;
  std::ostream& err_;
  bool terminal_;
};

}  // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal) {
  CliOptions o;
  try {
    o = parseOptions(args);
  } catch (const UsageError& e) {
    err << e.what() << "\n" << usageText();
    return kExitUsage;
  }
  // This command and the next two are answered before a Runtime is built, so they cannot fail on
  // its construction.
  if (o.command == "models") {
    for (const auto& m : sim::allModels()) out << m.name << "  " << m.productName << "\n";
    return kExitOk;
  }
  if (o.command == "virtual-image") {
    try {
      return virtualImageCommand(o.args, out, err);
    } catch (const UsageError& e) {
      err << e.what() << "\n";
      return kExitUsage;
    }
  }
  // A missing or unknown subcommand goes to the converter as well, because only `upload` needs a
  // keyboard. The subcommand word is still the first entry of o.args.
  if (o.command == "voice" && (o.args.empty() || o.args.front() != "upload")) {
    app::LogScope logs(o.runtime.verbose);
    try {
      return voiceConvertCommand(o.args, out, err);
    } catch (const UsageError& e) {
      err << e.what() << "\n";
      return kExitUsage;
    }
  }
  // Declared before the runtime and so destroyed after it, which keeps the log scope in place
  // while the runtime is torn down.
  app::LogScope logs(o.runtime.verbose);
  std::unique_ptr<app::Runtime> rt;
  try {
    rt = std::make_unique<app::Runtime>(o.runtime.runtimeOptions());
  } catch (const std::invalid_argument& e) {
    err << e.what() << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    return kExitFailed;
  }
  int code = kExitFailed;
  Session session(*rt, o, out, err, terminal);
  asio::co_spawn(rt->io(), session.runAndDrain(), [&](std::exception_ptr e, int result) {
    // When the coroutine threw, `result` is only a default value, so each catch below must set the
    // code itself.
    code = result;
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const UsageError& u) {
        err << u.what() << "\n";
        code = kExitUsage;
      } catch (const std::exception& x) {
        err << describeFailure(x.what()) << "\n";
        code = kExitFailed;
      }
    }
    rt->shutdown();
    // stop() makes run() return even if other work is still pending on the loop; without it runCli
    // could go on waiting after the command has finished.
    rt->io().stop();
  });
  // Blocks until the handler above has stopped the loop. The handler writes to locals of this
  // function by reference, so they must stay alive until here.
  rt->io().run();
  return code;
}

}  // namespace quorvex::cli
