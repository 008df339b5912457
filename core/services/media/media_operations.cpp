/*
 * Turns JSON calls into media work and binds each kind of work to a name in the operation
 * registry. A call arrives as a JSON argument list, offloaded() sends it to the pool, work()
 * unpacks the record for the operation's body, and the body's JSON answer or exception travels
 * back to the caller's executor. The GIF bodies share one path: screenOf() settles the target
 * size, decode() yields composited frames, then cropping and encoding turn them into Base64 text.
 * The bodies keep no state between calls.
 */
#include "services/media/media_operations.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "device/sdk/operations/args.h"
#include "services/media/audio_convert.h"
#include "services/media/gif_frames.h"
#include "services/media/screen_gif.h"
#include "services/media/screen_image.h"
#include "services/media/screen_model.h"
#include "util/bytes_json.h"
#include "util/errors.h"

namespace quorvex::media {

namespace {

using nlohmann::json;
using sdk::Arg;
using sdk::Args;
using sdk::Operation;
using sdk::ProgressFn;

using Body = std::function<json(const Arg&, const json& record, const ProgressFn&)>;

// One operation's work, on a media thread.
Awaitable<json> work(Body body, json args, Operation op, ProgressFn progress) {
  // Arguments that are not a list starting with an object give an empty record, so a body can look
  // up an optional key such as crop without checking the shape first.
  const json record = args.is_array() && !args.empty() && args[0].is_object() ? args[0] : json::object();
  const Args reader(op, args);
  co_return body(reader.record(), record, progress);
}

// Decoding and conversion run on the media thread, not on the core's event loop, so that the
// keyboard's traffic and other calls go on meanwhile; their size and length are bounded before
// they start. Progress and the result come back on the caller's executor.
Awaitable<json> offloaded(std::shared_ptr<asio::thread_pool> pool, Body body, json args, Operation op,
                          ProgressFn progress) {
  // Read before the work moves to the pool, because progress has to be posted to the executor this
  // call began on.
  const Executor caller = co_await asio::this_coro::executor;
  ProgressFn relay;
  if (progress) {
    // Called on the media thread, so it just posts. The record is copied into the handler because
    // p may be gone by the time the handler runs.
    relay = [caller, progress](const json& p) { asio::post(caller, [progress, p] { progress(p); }); };
  }
  // The arguments move into the coroutine on the pool, which owns them while the body runs. An
  // exception from the body is rethrown by the co_await below.
  auto task = asio::co_spawn(*pool, work(std::move(body), std::move(args), std::move(op), std::move(relay)),
                             asio::use_awaitable);
  co_return co_await std::move(task);
}

void addOperation(sdk::OperationRegistry& registry, const std::shared_ptr<asio::thread_pool>& pool, const char* name,
                  const char* args, const char* result, Body body) {
  // This copy carries the name and signature for the argument reader and has no handler, so the
  // closure stored in the registry does not contain itself.
  Operation op{name, args, result, {}};
  registry.add({name, args, result, [pool, body, op](const json& a, ProgressFn progress) {
                  return offloaded(pool, body, a, op, std::move(progress));
                }});
}

// The GIF bodies call this before decode(), so an unknown screen model fails before any frame is
// drawn.
ScreenSize screenOf(const Arg& a) {
  const auto type = static_cast<int>(a.integer("displayerType"));
  const auto size = screenSize(type);
  if (!size) throw DeviceError("No screen size is known for screen model " + std::to_string(type));
  return *size;
}

GifAnimation decode(const Arg& a, ScreenSize screen, const ProgressFn& progress, int maxFrames = kMaxGifFrames) {
  // The bytes stay in a local for the whole call, as decodeGif takes a view of them. The reporter
  // captures progress by reference, which holds because it is used during the decoding and not
  // after it.
  const proto::Bytes file = a.field("data").bytes();
  GifProgressFn report;
  if (progress) report = [&](int done, int) { progress(json{{"framesDone", done}}); };
  return decodeGif(file, screen, report, maxFrames);
}

// The crop of every frame: "center", a record {left, top} for all frames, or a list with one
// {left, top} record (or null for no crop) per frame.
RgbaImage cropFor(const json& crop, std::size_t index, const RgbaImage& frame, ScreenSize screen) {
  // No crop gives back a copy of the frame at the GIF's own size, which may be larger than the
  // screen.
  if (crop.is_null()) return frame;
  if (crop.is_string()) {
    if (crop.get<std::string>() != "center") throw DeviceError("crop is \"center\", {left, top} or a list of them");
    return cropCentre(frame, screen);
  }
  // A list shorter than the animation leaves the later frames uncropped: with two boxes, index 2
  // yields null. The conditional makes a temporary, which the const reference keeps alive to the
  // end of the function.
  const json& box = crop.is_array() ? (index < crop.size() ? crop[index] : json()) : crop;
  if (box.is_null()) return frame;
  // Tested before get<int>, which would quietly cut 1.5 down to 1.
  if (!box.is_object() || !box.contains("left") || !box.contains("top") || !box["left"].is_number_integer() ||
      !box["top"].is_number_integer()) {
    throw DeviceError("a crop box is {left, top} in whole pixels");
  }
  return cropImage(frame, box["left"].get<int>(), box["top"].get<int>(), screen);
}

json parseGifFrames(const Arg& a, const json&, const ProgressFn& progress) {
  const ScreenSize screen = screenOf(a);
  const GifAnimation animation = decode(a, screen, progress);
  json frames = json::array();
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    frames.push_back({{"index", i},
                      {"width", animation.width},
                      {"height", animation.height},
                      {"delayMs", animation.delaysMs[i]},
                      {"png", base64Encode(encodePng(animation.frames[i]))}});
  }
  return {{"gifWidth", animation.width}, {"gifHeight", animation.height}, {"frames", std::move(frames)}};
}

json cropGifFrames(const Arg& a, const json&, const ProgressFn& progress) {
  const ScreenSize screen = screenOf(a);
  const GifAnimation animation = decode(a, screen, progress);
  // Either coordinate alone switches to single-box mode, in which index, left and top are all
  // read.
  const bool oneBox = a.opt("left").present() || a.opt("top").present();
  json frames = json::array();
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    if (oneBox) {
      // The whole animation is decoded and scanned, and the one frame whose number matches is cut.
      if (static_cast<std::int64_t>(i) != a.integer("index")) continue;
      const RgbaImage cut = cropImage(animation.frames[i], static_cast<int>(a.integer("left")),
                                      static_cast<int>(a.integer("top")), screen);
      frames.push_back({{"index", i}, {"png", base64Encode(encodePng(cut))}});
    } else {
      frames.push_back({{"index", i}, {"jpeg", base64Encode(encodeJpeg(cropCentre(animation.frames[i], screen)))}});
    }
  }
  // Reached when the index lies outside the animation, since the other mode adds a picture for
  // every frame.
  if (frames.empty()) throw DeviceError("The GIF has no frame " + std::to_string(a.integerOr("index", 0)));
  return frames;
}

json prepareScreenFrames(const Arg& a, const json& record, const ProgressFn& progress) {
  const ScreenSize screen = screenOf(a);
  const int limit = frameLimit(static_cast<int>(a.integer("displayerType")), static_cast<int>(a.integer("gifNum")));
  // Only the frames that are sent need decoding.
  const auto start = std::clamp<std::int64_t>(a.integerOr("start", 0), 0, kMaxGifFrames);
  // Decoding begins at frame 0 even for a later start, because each frame builds on those before
  // it. With start 10 and a limit of 24, 34 frames are decoded and the first 10 serve as
  // background. The clamp above keeps a huge start from overflowing the cast.
  const GifAnimation animation = decode(a, screen, progress, static_cast<int>(start) + limit);
  // The size passed is that of the decoded frames, which is smaller than start + limit when the
  // GIF ends early.
  const FrameRange range =
      framesToSend(static_cast<int>(a.integerOr("start", 0)), static_cast<int>(animation.frames.size()), limit);
  if (range.count == 0) throw DeviceError("The GIF has no frame " + std::to_string(range.first));
  const json crop = record.value("crop", json());
  json frames = json::array();
  for (int i = range.first; i < range.first + range.count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // The crop list is indexed by the frame's number in the GIF, not by its place in the answer:
    // with first = 10, the first picture uses crop[10].
    frames.push_back(base64Encode(toRgb565Frame(cropFor(crop, index, animation.frames[index], screen), screen)));
  }
  return {{"first", range.first},
          {"frameCount", range.count},
          {"frameSize", screen.frameBytes()},
          {"maxFrames", limit},
          {"frames", std::move(frames)}};
}

json validateAudio(const Arg& a, const json&, const ProgressFn&) {
  // No return value is looked at, so a refusal can reach the caller just as an exception. The cast
  // turns a negative size into a huge unsigned number.
  validateAudioFile(static_cast<std::uint64_t>(a.integer("size")), a.textOr("type", ""), a.textOr("name", ""));
  return true;
}

json convertAudio(const Arg& a, const json&, const ProgressFn&) {
  const proto::Bytes file = a.field("data").bytes();
  // A call that names no channel count asks for one channel.
  return base64Encode(convertToKeyboardWav(file, static_cast<int>(a.integer("sampleRate")),
                                           static_cast<int>(a.integer("sampleDepth")),
                                           static_cast<int>(a.integerOr("channels", 1))));
}

}  // namespace

void registerMediaOperations(sdk::OperationRegistry& registry, sdk::DisplayerController* displayer) {
  // One thread: media work is memory-hungry, so two conversions never run at once.
  const auto pool = std::make_shared<asio::thread_pool>(1);
  addOperation(registry, pool, "parseGifFrames", "({data: bytes, displayerType: number})",
               "{gifWidth, gifHeight, frames: [{index, width, height, delayMs, png: base64}]}", parseGifFrames);
  addOperation(registry, pool, "cropGifFrames", "({data: bytes, displayerType: number, index?, left?, top?})",
               "[{index, png: base64}] for one box, or [{index, jpeg: base64}] for every frame around its centre",
               cropGifFrames);
  addOperation(registry, pool, "prepareScreenFrames",
               "({data: bytes, displayerType: number, gifNum: number, start?: number, "
               "crop?: \"center\" | {left, top} | [{left, top} | null]})",
               "{first, frameCount, frameSize, maxFrames, frames: [base64]}", prepareScreenFrames);
  addOperation(registry, pool, "validateAudioFile", "({size: number, type?: string, name?: string})", "true",
               validateAudio);
  addOperation(registry, pool, "convertToKeyboardWav",
               "({data: bytes, sampleRate: number, sampleDepth: number, channels?: number})", "base64 WAV file",
               convertAudio);
  // The screen animation operations get this same pool, so their decoding and the conversions
  // above queue behind one another.
  registerScreenGifOperations(registry, displayer, pool);
}

}  // namespace quorvex::media
