/*
 * Keeps GIF files open between calls, so that a page can show, crop and send one animation without
 * passing the file again. Opening starts a decode on the media pool, answers with the first frame
 * and files the animation under a handle. The operations that need frames look the handle up, wait
 * in decoded() and do their encoding on the pool. The media thread posts its results to the core's
 * executor, where the shared decoding state is changed and waiting operations are woken. Long work
 * polls the cancelled and abandoned flags to know when to stop.
 */
#include "services/media/screen_gif.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <utility>

#include "device/sdk/operations/args.h"
#include "device/sdk/operations/displayer_operations.h"
#include "services/media/screen_image.h"
#include "util/bytes_json.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/parallel.h"

namespace quorvex::media {

namespace {

using nlohmann::json;
using sdk::Arg;
using sdk::Args;
using sdk::Operation;
using sdk::ProgressFn;

constexpr const char* kNoSuchGif = "That animation is no longer open; choose the GIF file again";
constexpr const char* kAlreadySending = "This animation is already being sent";
constexpr int kThumbnailQuality = 80;
constexpr int kPreviewQuality = 85;
// Pictures for the page are encoded on at most this many threads.
constexpr unsigned kEncodeThreads = 4;
// At 20 ms apart, a decode sends about 50 progress records a second at most, besides the last one.
constexpr std::chrono::milliseconds kParseProgressEvery{20};

// The open animations, touched only on the core's executor.
class OpenGifs {
 public:
  // Makes room by dropping the oldest animation that is not being sent; one still decoding counts
  // as idle and can be dropped too. When all are being sent the list grows past kOpenAnimations
  // rather than break a transfer. The counter only rises, so an old handle does not come to mean a
  // newer animation.
  std::shared_ptr<OpenedGif> add(std::shared_ptr<OpenedGif> gif) {
    gif->handle = "gif-" + std::to_string(++counter_);
    while (open_.size() >= kOpenAnimations) {
      auto idle = std::find_if(open_.begin(), open_.end(), [](const auto& g) { return !g->sending; });
      if (idle == open_.end()) break;
      forget(**idle);
      open_.erase(idle);
    }
    open_.push_back(gif);
    return gif;
  }
  // Throws instead of returning null, so the operations use the result without a test.
  std::shared_ptr<OpenedGif> find(const std::string& handle) const {
    for (const auto& g : open_) {
      if (g->handle == handle) return g;
    }
    throw DeviceError(kNoSuchGif);
  }
  // An unknown handle gives false, so closing the same animation twice is no error.
  bool close(const std::string& handle) {
    const auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& g) { return g->handle == handle; });
    if (it == open_.end()) return false;
    forget(**it);
    open_.erase(it);
    return true;
  }

 private:
  // Dropping the list's pointer does not stop work in progress, because running operations hold
  // their own. The flags do that: the decoder looks at abandoned each time it reports a frame.
  static void forget(OpenedGif& gif) {
    gif.cancelled = true;  // a send still running stops at its next chunk
    if (gif.decoding) gif.decoding->abandoned = true;
  }

  std::deque<std::shared_ptr<OpenedGif>> open_;
  int counter_ = 0;
};

// Runs `fn` on the media pool and resumes on the caller's executor with its result.
template <class T>
Awaitable<T> onPool(const std::shared_ptr<asio::thread_pool>& pool, std::function<T()> fn) {
  // An exception thrown by fn on the pool comes out of the co_await below, in the caller's
  // coroutine.
  auto task = asio::co_spawn(
      *pool, [fn = std::move(fn)]() -> Awaitable<T> { co_return fn(); }, asio::use_awaitable);
  co_return co_await std::move(task);
}

// A progress receiver that may be called from the media thread: records go back to the caller.
ProgressFn relayTo(const Executor& caller, ProgressFn progress) {
  // An empty receiver stays empty, so that callers can test the result; a wrapper around it would
  // look usable and throw when called.
  if (!progress) return {};
  return [caller, progress](const json& p) { asio::post(caller, [progress, p] { progress(p); }); };
}

// Returns a reference into args, valid while args lives. The fallback is static because a
// reference to a temporary would dangle.
const json& recordOf(const json& args) {
  static const json empty = json::object();
  return args.is_array() && !args.empty() && args[0].is_object() ? args[0] : empty;
}

// Reads the crop choices and refuses the whole list if one box is malformed. A centreAll that is
// no boolean is ignored, and missing or null crops mean no boxes. {index: 2, left: 10, top: 5} is
// stored as boxes[2] = {10, 5}; when an index appears twice, the later box wins.
CropPlan cropPlan(const json& record) {
  CropPlan plan;
  if (record.contains("centreAll") && record["centreAll"].is_boolean()) plan.centreAll = record["centreAll"].get<bool>();
  if (!record.contains("crops") || record["crops"].is_null()) return plan;
  if (!record["crops"].is_array()) throw DeviceError("crops is a list of {index, left, top}");
  for (const json& box : record["crops"]) {
    const bool whole = box.is_object() && box.contains("index") && box.contains("left") && box.contains("top") &&
                       box["index"].is_number_integer() && box["left"].is_number_integer() &&
                       box["top"].is_number_integer();
    if (!whole) throw DeviceError("a crop is {index, left, top} in whole pixels");
    plan.boxes[box["index"].get<int>()] = {box["left"].get<int>(), box["top"].get<int>()};
  }
  return plan;
}

// The frames a preview or a send covers: from `first`, at most `count`, the model's limit and
// the animation's end.
std::pair<int, int> frameRange(const OpenedGif& gif, const Arg& a) {
  // Worked in 64 bits, so the caller's numbers are checked before they are narrowed to int. With
  // 40 frames, a limit of 24, first = 30 and no count, the least of 24, 24 and 10 gives {30, 10}.
  const auto frames = static_cast<std::int64_t>(gif.animation.frames.size());
  const std::int64_t first = a.integerOr("first", 0);
  // first counts from 0 but the message counts from 1: with 40 frames, first = 40 is reported as
  // frame 41.
  if (first < 0 || first >= frames) throw DeviceError("The GIF has no frame " + std::to_string(first + 1));
  const std::int64_t count = std::min({a.integerOr("count", gif.maxFrames), static_cast<std::int64_t>(gif.maxFrames),
                                       frames - first});
  if (count <= 0) throw DeviceError("No frames to send");
  return {static_cast<int>(first), static_cast<int>(count)};
}

std::string handleOf(const Arg& a) { return a.textOr("handle", ""); }

// Waits until the animation's frames are all decoded; throws when the decoding failed. While it
// waits, `progress` (when given) hears the decoding's progress.
Awaitable<void> decoded(const OpenedGif& gif, ProgressFn progress = {}) {
  // The caller has to hold the animation's shared pointer across this wait, as gif is a plain
  // reference. Without a decoding object there is nothing to wait for.
  const std::shared_ptr<GifDecoding> decoding = gif.decoding;
  if (!decoding) co_return;
  if (progress && !decoding->finished) decoding->progress = progress;
  while (!decoding->finished) {
    boost::system::error_code ec;
    // The wait ends when a posted change cancels changed, so the error code is the signal and is
    // dropped. Progress wakes it as well as the end does, which is why finished is tested again
    // each time.
    co_await decoding->changed.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  if (progress) decoding->progress = {};
  // The failure stays stored, so each later operation on this animation reports it too.
  if (decoding->failure) std::rethrow_exception(decoding->failure);
}

// Opening answers as soon as the first frame is drawn, with the size, timing and that frame; the
// other frames are decoded on the media thread meanwhile, and the operations that need them wait
// for the decoding to finish (see decoded()).
Awaitable<json> openGif(std::shared_ptr<OpenGifs> open, std::shared_ptr<asio::thread_pool> pool, json args,
                        Operation op, ProgressFn progress) {
  const Executor caller = co_await asio::this_coro::executor;
  auto gif = std::make_shared<OpenedGif>();
  proto::Bytes file;
  {
    // The reader works on args, so it lives in this inner block and is gone before args is emptied
    // below. Emptying args keeps the call from holding the file's text through the decoding.
    const Args reader(op, args);
    const Arg a = reader.record();
    const auto type = static_cast<int>(a.integer("displayerType"));
    const auto screen = screenSize(type);
    if (!screen) throw DeviceError("No screen size is known for screen model " + std::to_string(type));
    gif->screen = *screen;
    gif->maxFrames = frameLimit(type, static_cast<int>(a.integerOr("gifNum", 1)));
    file = a.field("data").bytes();
  }
  args = json();  // the file is in `file` now
  auto decoding = std::make_shared<GifDecoding>(caller);
  gif->decoding = decoding;
  decoding->progress = std::move(progress);

  // Every change reaches the decoding's state on the core's executor.
  auto onCore = [caller, decoding](std::function<void(GifDecoding&)> change) {
    // Applies a change and then wakes the waiters, in that order, so that they see the new state
    // when they test it.
    asio::post(caller, [decoding, change = std::move(change)] {
      change(*decoding);
      decoding->changed.cancel();
    });
  };
  // The handler owns shared pointers to the animation and its decoding, so both outlive a caller
  // that goes away. The reference captures inside point into this handler, which lives until
  // decodeGif has returned.
  asio::post(*pool, [gif, decoding, onCore, file = std::move(file)] {
    // A decode of a few milliseconds would send a record per frame: the first frame's, then at
    // most one every kParseProgressEvery, and the last.
    GifProgressFn report = [&, last = std::optional<std::chrono::steady_clock::time_point>{}](int done, int total) mutable {
      // Throwing is how a dropped animation stops its decoding: decodeGif lets the exception
      // through, and the catch below records it as the failure.
      if (decoding->abandoned) throw DeviceError(kNoSuchGif);
      const auto now = std::chrono::steady_clock::now();
      // For reports at 0, 5 and 25 ms, the first passes because last is empty, the second is
      // dropped and the third passes. done == total passes whatever the time.
      if (done < total && last && now - *last < kParseProgressEvery) return;
      last = now;
      // Whole percent, rounded down: 3 of 8 frames gives 37. A total of 0 counts as complete
      // instead of dividing by zero.
      json record{{"step", "parseGif"}, {"current", done}, {"total", total}, {"percentage", total ? done * 100 / total : 100}};
      onCore([record = std::move(record)](GifDecoding& d) {
        if (d.progress) d.progress(record);
      });
    };
    GifFirstFrameFn first = [&](const GifAnimation& anim) {
      // Built on the media thread, so the PNG encoding does not hold up the core. The frame count
      // comes from delaysMs because frames holds a single picture at this point.
      json out = {{"gifWidth", anim.width},
                  {"gifHeight", anim.height},
                  {"frameCount", anim.delaysMs.size()},
                  {"delaysMs", anim.delaysMs},
                  {"screen", {{"width", gif->screen.width}, {"height", gif->screen.height}}},
                  {"maxFrames", gif->maxFrames},
                  // The first frame comes with the answer, so the page shows it without asking again.
                  {"firstPng", base64Encode(encodePng(anim.frames.front()))}};
      onCore([out = std::move(out)](GifDecoding& d) mutable { d.opened = std::move(out); });
    };
    try {
      // Held by a shared pointer because onCore takes a std::function, whose callable has to be
      // copyable; this way the frames are not copied with it.
      auto animation = std::make_shared<GifAnimation>(decodeGif(file, gif->screen, report, kMaxGifFrames, first));
      onCore([gif, animation](GifDecoding& d) {
        // The frames are in place before finished is set, and both happen in one handler on the
        // core, so a waiter that sees finished can read them.
        gif->animation = std::move(*animation);
        d.finished = true;
      });
    } catch (...) {
      // A failure after the first frame comes too late for the answer to the open; the next
      // operation that waits in decoded() throws it.
      onCore([failure = std::current_exception()](GifDecoding& d) {
        d.failure = failure;
        d.finished = true;
      });
    }
  });

  // Ends at the first frame or at the end of the decoding, whichever is seen first; progress
  // changes merely send it round again.
  while (!decoding->opened && !decoding->finished) {
    boost::system::error_code ec;
    co_await decoding->changed.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  // The open's own progress ends with its answer.
  decoding->progress = {};
  // Finished without a first frame means the decoding threw, so failure is set here.
  if (!decoding->opened) std::rethrow_exception(decoding->failure);
  json out = std::move(*decoding->opened);
  decoding->opened.reset();
  // Filed last, so that a GIF that fails before its first frame gets no handle and pushes no other
  // animation out.
  out["handle"] = open->add(gif)->handle;
  co_return out;
}

Awaitable<json> frameOf(std::shared_ptr<OpenGifs> open, std::shared_ptr<asio::thread_pool> pool, json args, Operation op) {
  const Args reader(op, args);
  const Arg a = reader.record();
  const std::shared_ptr<OpenedGif> gif = open->find(handleOf(a));
  // Waits for the whole animation, even for frame 0: the frame list stays empty until the decoding
  // has finished, so the index cannot be checked earlier.
  co_await decoded(*gif);
  const std::int64_t index = a.integer("index");
  if (index < 0 || index >= static_cast<std::int64_t>(gif->animation.frames.size()))
    throw DeviceError("The GIF has no frame " + std::to_string(index + 1));
  // The closure holds the shared pointer, so closing the animation meanwhile does not take the
  // frame away from the pool.
  std::function<json()> work = [gif, index] {
    const RgbaImage& frame = gif->animation.frames[static_cast<std::size_t>(index)];
    return json{{"index", index}, {"width", frame.width}, {"height", frame.height}, {"png", base64Encode(encodePng(frame))}};
  };
  co_return co_await onPool(pool, std::move(work));
}

// JPEG pictures of frames [first, first + count), made on a few threads, as Base64 text.
json jpegsOf(int first, int count, int quality, const std::function<RgbaImage(int)>& picture) {
  // Sized beforehand so that each thread writes its own element: no lock is needed and the order
  // stays that of the frames. picture is called from several threads at once, so it must not
  // change shared data.
  std::vector<std::string> encoded(static_cast<std::size_t>(count));
  forEachIndex(encoded.size(), kEncodeThreads, [&](std::size_t k) {
    encoded[k] = base64Encode(encodeJpeg(picture(first + static_cast<int>(k)), quality));
  });
  json out = json::array();
  for (std::string& text : encoded) out.push_back(std::move(text));
  return out;
}

Awaitable<json> thumbsOf(std::shared_ptr<OpenGifs> open, std::shared_ptr<asio::thread_pool> pool, json args, Operation op,
                         ProgressFn progress) {
  const Args reader(op, args);
  const Arg a = reader.record();
  const std::shared_ptr<OpenedGif> gif = open->find(handleOf(a));
  co_await decoded(*gif, std::move(progress));
  std::function<json()> work = [gif] {
    const GifAnimation& anim = gif->animation;
    // The height keeps the proportions, rounded to the nearest pixel by adding half the divisor.
    // If thumbnails were 100 wide, a 300 x 200 GIF would give (20000 + 150) / 300 = 67. The
    // minimum of 1 keeps a very wide strip from getting no height.
    const ScreenSize size{kThumbnailWidth, std::max(1, (anim.height * kThumbnailWidth + anim.width / 2) / anim.width)};
    const auto frames = static_cast<int>(anim.frames.size());
    return json{{"thumbs", jpegsOf(0, frames, kThumbnailQuality, [&](int i) {
                   return scaleImage(anim.frames[static_cast<std::size_t>(i)], size);
                 })}};
  };
  co_return co_await onPool(pool, std::move(work));
}

Awaitable<json> previewOf(std::shared_ptr<OpenGifs> open, std::shared_ptr<asio::thread_pool> pool, json args, Operation op) {
  const Args reader(op, args);
  const Arg a = reader.record();
  const std::shared_ptr<OpenedGif> gif = open->find(handleOf(a));
  co_await decoded(*gif);
  // Has to follow the wait, as the range is checked against the number of decoded frames.
  const std::pair<int, int> range = frameRange(*gif, a);
  const int first = range.first;
  const int count = range.second;
  const CropPlan plan = cropPlan(recordOf(args));
  std::function<json()> work = [gif, first, count, plan] {
    json jpegs = jpegsOf(first, count, kPreviewQuality, [&](int i) { return framePicture(*gif, i, plan); });
    json frames = json::array();
    // i is the frame's number in the GIF, while jpegs starts at 0: with first = 30, frame 30 is
    // jpegs[0].
    for (int i = first; i < first + count; ++i) {
      frames.push_back({{"index", i},
                        {"delayMs", gif->animation.delaysMs[static_cast<std::size_t>(i)]},
                        {"jpeg", std::move(jpegs[static_cast<std::size_t>(i - first)])}});
    }
    return json{{"frames", std::move(frames)}};
  };
  co_return co_await onPool(pool, std::move(work));
}

Awaitable<json> sendGif(std::shared_ptr<OpenGifs> open, std::shared_ptr<asio::thread_pool> pool,
                        sdk::DisplayerController* displayer, json args, Operation op, ProgressFn progress) {
  if (!displayer) throw DeviceError("No keyboard with a screen is open");
  const Args reader(op, args);
  const Arg a = reader.record();
  const std::shared_ptr<OpenedGif> gif = open->find(handleOf(a));
  co_await decoded(*gif);
  // Tested after the wait, with no suspension between here and setting the flag. Two sends that
  // waited for the same decoding therefore cannot both get through.
  if (gif->sending) throw DeviceError(kAlreadySending);
  const int slot = static_cast<int>(a.integerOr("slot", 0));
  if (slot < 0 || slot > 1) throw DeviceError("The image slot is 0 or 1");
  const std::pair<int, int> range = frameRange(*gif, a);
  const int first = range.first;
  const int count = range.second;
  const CropPlan plan = cropPlan(recordOf(args));

  gif->sending = true;
  // Clears what an earlier cancel left behind; one that arrives from here on is kept.
  gif->cancelled = false;
  // Failures are held back so that sending is cleared on every way out. If the flag stayed set,
  // the animation would refuse further sends and could not be dropped to make room.
  std::exception_ptr failure;
  bool ended = false;
  try {
    // Only the frames that are sent are converted, all of them before the first report goes out.
    const Executor caller = co_await asio::this_coro::executor;
    // The conversion loop runs on the media thread, so its progress goes through the relay.
    const ProgressFn relay = relayTo(caller, progress);
    std::function<std::vector<proto::Bytes>()> convert = [gif, first, count, plan, relay] {
      std::vector<proto::Bytes> frames;
      frames.reserve(static_cast<std::size_t>(count));
      for (int i = first; i < first + count; ++i) {
        frames.push_back(toRgb565Frame(framePicture(*gif, i, plan), gif->screen));
        // Counts from the start of the range: with first = 30 and count = 10, frame 32 is the
        // third and reports 30 percent.
        const int done = i - first + 1;
        if (relay) {
          relay(json{{"step", "prepare"}, {"framesDone", done}, {"framesTotal", count}, {"percentage", done * 100 / count}});
        }
      }
      return frames;
    };
    std::vector<proto::Bytes> frames = co_await onPool(pool, std::move(convert));
    // The conversion does not look at the flag, so a cancel during it takes effect here, before
    // anything is sent.
    if (gif->cancelled) throw DeviceError(sdk::kGifCancelledText);
    sdk::ProgressSink transfer;
    if (progress) {
      transfer = [progress, count](const sdk::Progress& p) {
        json out = sdk::gifProgressRecord(p);
        out["step"] = p.step;
        // The transfer's position is looked up by name among the step's counts; a step without an
        // index reports 0 frames. The final step reports the full count instead.
        std::uint64_t index = 0;
        for (const auto& c : p.counts) {
          if (c.first == "index") index = c.second;
        }
        const bool done = p.step == sdk::gifStep::kEndWrite;
        out["framesDone"] = done ? count : static_cast<int>(index);
        out["framesTotal"] = count;
        progress(out);
      };
    }
    const auto frameBytes = static_cast<std::uint32_t>(gif->screen.frameBytes());
    // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
    std::function<bool()> stop = [gif] { return gif->cancelled; };
    // The frames are moved into the transfer, and stop lets it ask whether a cancel has arrived.
    ended = co_await displayer->updateDisplayerGIF(slot, count, frameBytes, std::move(frames), transfer, std::move(stop));
  } catch (...) {
    failure = std::current_exception();
  }
  gif->sending = false;
  if (failure) std::rethrow_exception(failure);
  // No exception but a false result means the keyboard turned the animation down. It is logged
  // with the slot and becomes an error for the caller.
  if (!ended) {
    logLine(std::string("sendScreenGif: ") + sdk::kGifRefusedText + " (slot " + std::to_string(slot) + ")");
    throw DeviceError(sdk::kGifRefusedText);
  }
  co_return json{{"first", first}, {"frames", count}, {"slot", slot}};
}

Awaitable<json> cancelGif(std::shared_ptr<OpenGifs> open, json args, Operation op) {
  const Args reader(op, args);
  const Arg a = reader.record();
  const std::shared_ptr<OpenedGif> gif = open->find(handleOf(a));
  const bool running = gif->sending;
  // Raises the flag and returns without waiting for the send to end. The answer tells whether one
  // was running; a flag raised with none running is cleared when the next send starts.
  gif->cancelled = true;
  co_return json{{"cancelled", running}};
}

Awaitable<json> closeGif(std::shared_ptr<OpenGifs> open, json args, Operation op) {
  const Args reader(op, args);
  const Arg a = reader.record();
  co_return json{{"closed", open->close(handleOf(a))}};
}

}  // namespace

// Picks the treatment in order: the frame's own box, then the centre cut if centreAll is set, then
// scaling the whole frame to the screen. With centreAll and a box for frame 2, frame 2 uses its
// box and the others are cut at the centre. It only reads the animation, as previews call it from
// several threads. An index outside the frames throws from at().
RgbaImage framePicture(const OpenedGif& gif, int index, const CropPlan& plan) {
  const RgbaImage& frame = gif.animation.frames.at(static_cast<std::size_t>(index));
  if (const auto box = plan.boxes.find(index); box != plan.boxes.end()) {
    return cropImage(frame, box->second.first, box->second.second, gif.screen);
  }
  if (plan.centreAll) return cropCentre(frame, gif.screen);
  return scaleImage(frame, gif.screen);
}

void registerScreenGifOperations(sdk::OperationRegistry& registry, sdk::DisplayerController* displayer,
                                 std::shared_ptr<asio::thread_pool> pool) {
  // One list shared by all the handlers below, which is what makes a handle from openScreenGif
  // known to the others. It lives as long as a handler holds it.
  auto open = std::make_shared<OpenGifs>();
  const char* range = "first?: number (0-based, default 0), count?: number, crops?: [{index, left, top}], centreAll?: boolean";
  Operation openOp{"openScreenGif", "({data: bytes, displayerType: number, gifNum?: number})",
                   "{handle, gifWidth, gifHeight, frameCount, delaysMs, screen: {width, height}, maxFrames, firstPng: base64} "
                   "once the first frame is decoded (the others follow: see getScreenGifThumbs); "
                   "progress {step: \"parseGif\", current, total, percentage}",
                   {}, true};
  // op is copied while call is still empty, so the handler does not contain a copy of itself. The
  // operations below are built the same way.
  openOp.call = [open, pool, op = openOp](const json& a, ProgressFn progress) {
    return openGif(open, pool, a, op, std::move(progress));
  };
  registry.add(std::move(openOp));

  Operation frameOp{"getScreenGifFrame", "({handle, index})", "{index, width, height, png: base64}", {}};
  frameOp.call = [open, pool, op = frameOp](const json& a, ProgressFn) { return frameOf(open, pool, a, op); };
  registry.add(std::move(frameOp));

  Operation thumbsOp{"getScreenGifThumbs", "({handle})",
                     "{thumbs: [base64 JPEG]}, one per frame, " + std::to_string(kThumbnailWidth) +
                         " pixels wide, once every frame is decoded; progress {step: \"parseGif\", current, total, percentage} "
                         "while the frames after the first are decoded",
                     {}, true};
  thumbsOp.call = [open, pool, op = thumbsOp](const json& a, ProgressFn progress) {
    return thumbsOf(open, pool, a, op, std::move(progress));
  };
  registry.add(std::move(thumbsOp));

  Operation previewOp{"previewScreenGif", std::string("({handle, ") + range + "})",
                      "{frames: [{index, delayMs, jpeg: base64}]} at the screen's size", {}};
  previewOp.call = [open, pool, op = previewOp](const json& a, ProgressFn) { return previewOf(open, pool, a, op); };
  registry.add(std::move(previewOp));

  Operation sendOp{"sendScreenGif", std::string("({handle, slot: 0 | 1, ") + range + "})",
                   "{first, frames, slot}; progress {step: \"prepare\" | clearOld | endClearOld | isWriting | EndWrite, "
                   "framesDone, framesTotal, percentage}",
                   {}, true};
  // displayer is held as a plain pointer, so it has to outlive the registered operation. Null is
  // allowed here and refused by sendGif at each call.
  sendOp.call = [open, pool, displayer, op = sendOp](const json& a, ProgressFn progress) {
    return sendGif(open, pool, displayer, a, op, std::move(progress));
  };
  registry.add(std::move(sendOp));

  Operation cancelOp{"cancelScreenGif", "({handle})", "{cancelled: boolean (a send was running)}", {}};
  // Cancelling and closing do not use the pool, so they take effect while its thread is busy
  // decoding or converting.
  cancelOp.call = [open, op = cancelOp](const json& a, ProgressFn) { return cancelGif(open, a, op); };
  registry.add(std::move(cancelOp));

  Operation closeOp{"closeScreenGif", "({handle})", "{closed: boolean}", {}};
  closeOp.call = [open, op = closeOp](const json& a, ProgressFn) { return closeGif(open, a, op); };
  registry.add(std::move(closeOp));
}

}  // namespace quorvex::media
