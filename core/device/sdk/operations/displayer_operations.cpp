/*
 * Makes the screen controller callable by name: reading its info, setting the boot slot and
 * sending a GIF. For a transfer the lambda checks the arguments and copies the frames out of the
 * caller's JSON; transfer() then takes them over and passes each progress step through
 * gifProgressRecord() to the receiver. The controller is held by reference and must outlive the
 * registry's use.
 */
#include "device/sdk/operations/displayer_operations.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "device/sdk/operations/args.h"
#include "device/sdk/operations/progress_json.h"
#include "util/log.h"

namespace quorvex::sdk {

using nlohmann::json;

json gifProgressRecord(const Progress& progress) {
  json record = toJson(progress);
  // The percentage is kept only for the two chunk steps; for the others whatever toJson() put
  // there is replaced by 0, and the other fields stay.
  const bool chunkStep = progress.step == gifStep::kIsWriting || progress.step == gifStep::kEndWrite;
  if (!chunkStep) record["percentage"] = 0;
  return record;
}

namespace {

using C = DisplayerController;

// integer() cuts fractions before the test, so 255.9 passes as 255 and -0.5 as 0, while 256 and -1
// are refused. The limit passed in keeps the callers' narrowing casts lossless.
std::int64_t inRange(const Arg& a, std::int64_t max) {
  const std::int64_t v = a.integer();
  if (v < 0 || v > max) a.fail("out of range 0-" + std::to_string(max));
  return v;
}

// Frames as lists of byte values or as base64 text.
std::vector<proto::Bytes> framesOf(const Arg& list) {
  // Tested before items() so that a missing argument also gets this wording.
  if (!list.isList()) list.fail("is not a list of frames");
  std::vector<proto::Bytes> frames;
  for (const Arg& frame : list.items()) frames.push_back(frame.bytes());
  return frames;
}

// Free coroutines: a suspended call owns everything it uses.
Awaitable<json> displayerInfo(C& c) { co_return proto::toJson(co_await c.getDisplayerInfo()); }

Awaitable<json> boot(C& c, int slot) { co_return json(co_await c.setDisplayerBoot(slot)); }

// Outside the coroutine: g++ 12 at -O2 reports the string building inside it as out of bounds.
void logRefused(int slot) {
  std::string line = "updateDisplayerGIF: ";
  line += kGifRefusedText;
  line += " (slot " + std::to_string(slot) + ")";
  logLine(line);
}

Awaitable<json> transfer(C& c, int slot, int frameCount, std::uint32_t frameSize, std::vector<proto::Bytes> frames,
                         ProgressFn progress) {
  // Summed before the frames are moved into the controller, since the vector's contents cannot be
  // relied on afterwards. Frames of 100 and 50 bytes give 150.
  std::int64_t total = 0;
  for (const proto::Bytes& f : frames) total += static_cast<std::int64_t>(f.size());
  ProgressSink sink;
  // Without a receiver the sink stays empty. Otherwise it holds its own copy of the callback,
  // independent of this coroutine's variables.
  if (progress) sink = [progress](const Progress& p) { progress(gifProgressRecord(p)); };
  const bool ended = co_await c.updateDisplayerGIF(slot, frameCount, frameSize, std::move(frames), std::move(sink));
  // A refusal is logged and returned as an ordinary result with an error field; an exception from
  // the controller passes through instead.
  if (!ended) {
    logRefused(slot);
    co_return json{{"error", kGifRefusedText}};
  }
  co_return json{{"updateStatus", gifStep::kEndWrite}, {"total", total}};
}

}  // namespace

void registerDisplayerOperations(OperationRegistry& r, DisplayerController& c) {
  addOperation(r, "getDisplayerInfo", "()", "{hasDisplay, displayerType, gifNum}",
               [&c](Args, ProgressFn) { return displayerInfo(c); });
  addOperation(r, "setDisplayerBoot", "(slot: 0 | 1)", "the reply report as 64 byte values",
               [&c](Args args, ProgressFn) { return boot(c, static_cast<int>(inRange(args.at(0), 255))); });
  addOperation(r, "updateDisplayerGIF",
               "(slot: 0 | 1, frameCount, frameSize: bytes, frames: [[byte, ...] | base64 text, ...]); progress "
               "{current, total, percentage, updateStatus, index}",
               "{updateStatus: \"EndWrite\", total} | {error: text} when the keyboard refuses",
               [&c](Args args, ProgressFn progress) {
                 // Separate statements fix the order of the checks, so the first bad argument is
                 // the one reported.
                 const auto slot = static_cast<int>(inRange(args.at(0), 255));
                 const auto frameCount = static_cast<int>(inRange(args.at(1), 255));
                 const auto frameSize = static_cast<std::uint32_t>(inRange(args.at(2), 0xFFFFFFFFll));
                 std::vector<proto::Bytes> frames = framesOf(args.at(3));
                 return transfer(c, slot, frameCount, frameSize, std::move(frames), std::move(progress));
               },
               true);
}

}  // namespace quorvex::sdk
