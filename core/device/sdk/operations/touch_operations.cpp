/*
 * Binds the haptics calls of TouchController to operation names, converting JSON arguments on the
 * way in and replies on the way out. A handler reads its arguments first; one of the free
 * coroutines then awaits the controller's reply and builds the JSON from it. Single requests and
 * the flows that report progress are registered by separate helpers into the same registry.
 * Handlers hold the controller by reference, so it has to outlive both the registered operations
 * and any suspended call.
 */
#include "device/sdk/operations/touch_operations.h"

#include <string>
#include <utility>

#include "device/sdk/operations/args.h"
#include "device/sdk/operations/progress_json.h"
#include "util/log.h"

namespace quorvex::sdk {

using nlohmann::json;

namespace {

using C = TouchController;
constexpr const char* kSizeResult = "{status, statusText, size}";

// The field of an operation that may also be given alone, in place of its record: {size} | size.
Arg soleField(const Args& args, const char* field) {
  // {"size": 512} and a bare 512 both end as an Arg holding 512, so the handlers need no second
  // code path for the short form.
  const Arg a = args.at(0);
  return a.isRecord() ? a.field(field) : a;
}

// Keeps the low 32 bits without a range check: 4294967296 becomes 0 and -1 becomes 4294967295.
std::uint32_t asU32(std::int64_t v) { return static_cast<std::uint32_t>(v); }
int asInt(std::int64_t v) { return static_cast<int>(v); }

// Free coroutines: a suspended call owns everything it uses.
template <class Reply>
Awaitable<json> replyOf(Awaitable<Reply> request) {
  co_return proto::toJson(co_await std::move(request));
}

// A reply that echoes a number, under the name `valueName` (or none).
Awaitable<json> echoOf(Awaitable<proto::HapticReply> request, const char* valueName) {
  // Only the pointer valueName is kept across the suspension. The callers pass string literals or
  // null, which stay valid; a pointer into a temporary string would not.
  co_return proto::toJson(co_await std::move(request), valueName);
}

Awaitable<json> switchLocalHaptic(C& c) {
  // The call takes no target state, so whether feedback is now on is known only from the reply.
  // That is why this operation has its own coroutine instead of using replyOf: the log line needs
  // the decoded reply before it becomes JSON.
  const proto::HapticSwitchReply reply = co_await c.setLocalHapticSwitch();
  logLine(std::string("Local haptic feedback switched ") + (reply.localHapticOn ? "on" : "off") + ": " +
          reply.statusText);
  co_return proto::toJson(reply);
}

void registerRequestOperations(OperationRegistry& r, C& c) {
  addOperation(r, "getHapticParams", "()", "{drvType, total, samplingRate, f0Pre, version}",
               [&c](Args, ProgressFn) { return replyOf(c.getHapticParams()); });
  addOperation(r, "getHapticListAndPosition", "()", "[{row, col}] x 16",
               [&c](Args, ProgressFn) { return replyOf(c.getHapticListAndPosition()); });
  addOperation(r, "startHapticUpdate", "({size} | size)", kSizeResult, [&c](Args args, ProgressFn) {
    return echoOf(c.startHapticUpdate(asU32(soleField(args, "size").integer())), "size");
  });
  addOperation(r, "sendHapticData", "({offset, data: up to 60 bytes})", "{status, statusText, offset}",
               [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 proto::Bytes data = a.field("data").bytes();
                 return echoOf(c.sendHapticData(asU32(a.integer("offset")), std::move(data)), "offset");
               });
  addOperation(r, "stopHapticUpdate", "({size} | size)", kSizeResult, [&c](Args args, ProgressFn) {
    return echoOf(c.stopHapticUpdate(asU32(soleField(args, "size").integer())), "size");
  });
  addOperation(r, "hapticRealTime", "({control: 0 stop | 1 start | 2 transmit, index, data?: up to 60 bytes})",
               "{status, statusText, index}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 // Data may be left out, for instance when stopping; the controller then gets an
                 // empty byte list. The control value is required, while a missing index counts as
                 // 0.
                 const Arg given = a.opt("data");
                 proto::Bytes data = given.present() ? given.bytes() : proto::Bytes{};
                 const int control = asInt(a.integer("control"));
                 return echoOf(c.hapticRealTime(control, asInt(a.integerOr("index", 0)), std::move(data)), "index");
               });
  addOperation(r, "hapticFunction", "({play, index, wave?, gain?, time?, loop?, data?: bytes})",
               "{status, statusText}", [&c](Args args, ProgressFn) {
                 const Arg a = args.record();
                 proto::HapticFunction fn;
                 // Of the numbers only play must be given. The others fall back to 0, so {"play":
                 // 1} yields index, wave, gain, time and loop all 0.
                 fn.play = asInt(a.integer("play"));
                 fn.index = asInt(a.integerOr("index", 0));
                 fn.wave = asInt(a.integerOr("wave", 0));
                 fn.gain = asInt(a.integerOr("gain", 0));
                 fn.time = asInt(a.integerOr("time", 0));
                 fn.loop = asInt(a.integerOr("loop", 0));
                 const Arg data = a.opt("data");
                 // Without the field, fn.data keeps the value that HapticFunction gives it by
                 // default.
                 if (data.present()) fn.data = data.bytes();
                 // Null leaves the echoed number out, so the result matches the declared {status,
                 // statusText}.
                 return echoOf(c.hapticFunction(std::move(fn)), nullptr);
               });
  addOperation(r, "getHapticRuntimeStatus", "()", "{status: [localOff (0 = on), realTime, updating]}",
               [&c](Args, ProgressFn) { return replyOf(c.getHapticRuntimeStatus()); });
  addOperation(r, "setLocalHapticSwitch", "()", "{status, statusText, localHapticOn}",
               [&c](Args, ProgressFn) { return switchLocalHaptic(c); });
}

// These operations take a whole waveform in one call and pass progress on while it runs. They also
// set the last argument of addOperation to true, which the single requests leave at its default.
void registerSequenceOperations(OperationRegistry& r, C& c) {
  addOperation(r, "updateHapticFile", "({data: waveform bytes, at most 65535} | data), progress", kSizeResult,
               [&c](Args args, ProgressFn progress) {
                 proto::Bytes data = soleField(args, "data").bytes();
                 return echoOf(c.updateHapticFile(std::move(data), progressTo(std::move(progress))), "size");
               },
               true);
  addOperation(r, "hapticRealTimeFlow", "({index, data: waveform bytes}), progress", "{status, statusText, index}",
               [&c](Args args, ProgressFn progress) {
                 const Arg a = args.record();
                 // The bytes are moved on into the controller's call, because the handler returns,
                 // and its locals end, before the flow has finished.
                 proto::Bytes data = a.field("data").bytes();
                 return echoOf(c.hapticRealTimeFlow(asInt(a.integerOr("index", 0)), std::move(data),
                                                    progressTo(std::move(progress))),
                               "index");
               },
               true);
}

}  // namespace

void registerTouchOperations(OperationRegistry& registry, TouchController& controller) {
  registerRequestOperations(registry, controller);
  registerSequenceOperations(registry, controller);
}

}  // namespace quorvex::sdk
