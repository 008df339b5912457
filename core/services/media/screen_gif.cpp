#include "services/media/screen_gif.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "device/sdk/operations/args.h"
#include "device/sdk/operations/displayer_operations.h"
#include "services/media/screen_image.h"
#include "util/bytes_json.h"
#include "util/errors.h"
#include "util/log.h"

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

// The open animations, touched only on the core's executor.
class OpenGifs {
 public:
  std::shared_ptr<OpenedGif> add(std::shared_ptr<OpenedGif> gif) {
    gif->handle = "gif-" + std::to_string(++counter_);
    while (open_.size() >= kOpenAnimations) {
      auto idle = std::find_if(open_.begin(), open_.end(), [](const auto& g) { return !g->sending; });
      if (idle == open_.end()) break;
      open_.erase(idle);
    }
    open_.push_back(gif);
    return gif;
  }
  std::shared_ptr<OpenedGif> find(const std::string& handle) const {
    for (const auto& g : open_) {
      if (g->handle == handle) return g;
    }
    throw DeviceError(kNoSuchGif);
  }
  bool close(const std::string& handle) {
    const auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& g) { return g->handle == handle; });
    if (it == open_.end()) return false;
    (*it)->cancelled = true;  // a send still running stops at its next chunk
    open_.erase(it);
    return true;
  }

 private:
  std::deque<std::shared_ptr<OpenedGif>> open_;
  int counter_ = 0;
};

// Runs `fn` on the media pool and resumes on the caller's executor with its result.
template <class T>
Awaitable<T> onPool(const std::shared_ptr<asio::thread_pool>& pool, std::function<T()> fn) {
  auto task = asio::co_spawn(
      *pool, [fn = std::move(fn)]() -> Awaitable<T> { co_return fn(); }, asio::use_awaitable);
  co_return co_await std::move(task);
}

// A progress receiver that may be called from the media thread: records go back to the caller.
ProgressFn relayTo(const Executor& caller, ProgressFn progress) {
  if (!progress) return {};
  return [caller, progress](const json& p) { asio::post(caller, [progress, p] { progress(p); }); };
}

const json& recordOf(const json& args) {
  static const json empty = json::object();
  return args.is_array() && !args.empty() && args[0].is_object() ? args[0] : empty;
}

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
  const auto frames = static_cast<std::int64_t>(gif.animation.frames.size());
  const std::int64_t first = a.integerOr("first", 0);
  if (first < 0 || first >= frames) throw DeviceError("The GIF has no frame " + std::to_string(first + 1));
  const std::int64_t count = std::min({a.integerOr("count", gif.maxFrames), static_cast<std::int64_t>(gif.maxFrames),
                                       frames - first});
  if (count <= 0) throw DeviceError("No frames to send");
  return {static_cast<int>(first), static_cast<int>(count)};
}

std::string handleOf(const Arg& a) { return a.textOr("handle", ""); }

Awaitable<json> openGif(std::shared_ptr<OpenGifs> open, std::shared_ptr<asio::thread_pool> pool, json args,
                        Operation op, ProgressFn progress) {
  const Executor caller = co_await asio::this_coro::executor;
  const ProgressFn relay = relayTo(caller, std::move(progress));
  // The arguments hold the whole file: moved along, not copied.
  std::function<std::pair<std::shared_ptr<OpenedGif>, json>()> work = [args = std::move(args), op, relay] {
    const Args reader(op, args);
    const Arg a = reader.record();
    const auto type = static_cast<int>(a.integer("displayerType"));
    const auto screen = screenSize(type);
    if (!screen) throw DeviceError("No screen size is known for screen model " + std::to_string(type));
    auto gif = std::make_shared<OpenedGif>();
    gif->screen = *screen;
    gif->maxFrames = frameLimit(type, static_cast<int>(a.integerOr("gifNum", 1)));
    GifProgressFn report;
    if (relay) {
      report = [&relay](int done, int total) {
        relay(json{{"step", "parseGif"}, {"current", done}, {"total", total}, {"percentage", total ? done * 100 / total : 100}});
      };
    }
    const proto::Bytes file = a.field("data").bytes();
    gif->animation = decodeGif(file, *screen, report);
    const GifAnimation& anim = gif->animation;
    const ScreenSize thumb{kThumbnailWidth, std::max(1, (anim.height * kThumbnailWidth + anim.width / 2) / anim.width)};
    json thumbs = json::array();
    for (const RgbaImage& frame : anim.frames) thumbs.push_back(base64Encode(encodeJpeg(scaleImage(frame, thumb), kThumbnailQuality)));
    json out = {{"gifWidth", anim.width},
                {"gifHeight", anim.height},
                {"frameCount", anim.frames.size()},
                {"delaysMs", anim.delaysMs},
                {"screen", {{"width", screen->width}, {"height", screen->height}}},
                {"maxFrames", gif->maxFrames},
                {"thumbs", std::move(thumbs)},
                // The first frame comes with the answer, so the page shows it without asking again.
                {"firstPng", base64Encode(encodePng(anim.frames.front()))}};
    return std::pair{gif, std::move(out)};
  };
  // g++ 12 mishandles structured bindings in coroutine frames: plain names only.
  std::pair<std::shared_ptr<OpenedGif>, json> opened = co_await onPool(pool, std::move(work));
  json out = std::move(opened.second);
  out["handle"] = open->add(std::move(opened.first))->handle;
  co_return out;
}

Awaitable<json> frameOf(std::shared_ptr<OpenGifs> open, std::shared_ptr<asio::thread_pool> pool, json args, Operation op) {
  const Args reader(op, args);
  const Arg a = reader.record();
  const std::shared_ptr<OpenedGif> gif = open->find(handleOf(a));
  const std::int64_t index = a.integer("index");
  if (index < 0 || index >= static_cast<std::int64_t>(gif->animation.frames.size()))
    throw DeviceError("The GIF has no frame " + std::to_string(index + 1));
  std::function<json()> work = [gif, index] {
    const RgbaImage& frame = gif->animation.frames[static_cast<std::size_t>(index)];
    return json{{"index", index}, {"width", frame.width}, {"height", frame.height}, {"png", base64Encode(encodePng(frame))}};
  };
  co_return co_await onPool(pool, std::move(work));
}

Awaitable<json> previewOf(std::shared_ptr<OpenGifs> open, std::shared_ptr<asio::thread_pool> pool, json args, Operation op) {
  const Args reader(op, args);
  const Arg a = reader.record();
  const std::shared_ptr<OpenedGif> gif = open->find(handleOf(a));
  const std::pair<int, int> range = frameRange(*gif, a);
  const int first = range.first;
  const int count = range.second;
  const CropPlan plan = cropPlan(recordOf(args));
  std::function<json()> work = [gif, first, count, plan] {
    json frames = json::array();
    for (int i = first; i < first + count; ++i) {
      const RgbaImage picture = framePicture(*gif, i, plan);
      frames.push_back({{"index", i},
                        {"delayMs", gif->animation.delaysMs[static_cast<std::size_t>(i)]},
                        {"jpeg", base64Encode(encodeJpeg(picture, kPreviewQuality))}});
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
  if (gif->sending) throw DeviceError(kAlreadySending);
  const int slot = static_cast<int>(a.integerOr("slot", 0));
  if (slot < 0 || slot > 1) throw DeviceError("The image slot is 0 or 1");
  const std::pair<int, int> range = frameRange(*gif, a);
  const int first = range.first;
  const int count = range.second;
  const CropPlan plan = cropPlan(recordOf(args));

  gif->sending = true;
  gif->cancelled = false;
  std::exception_ptr failure;
  bool ended = false;
  try {
    // Only the frames that are sent are converted, all of them before the first report goes out.
    const Executor caller = co_await asio::this_coro::executor;
    const ProgressFn relay = relayTo(caller, progress);
    std::function<std::vector<proto::Bytes>()> convert = [gif, first, count, plan, relay] {
      std::vector<proto::Bytes> frames;
      frames.reserve(static_cast<std::size_t>(count));
      for (int i = first; i < first + count; ++i) {
        frames.push_back(toRgb565Frame(framePicture(*gif, i, plan), gif->screen));
        const int done = i - first + 1;
        if (relay) {
          relay(json{{"step", "prepare"}, {"framesDone", done}, {"framesTotal", count}, {"percentage", done * 100 / count}});
        }
      }
      return frames;
    };
    std::vector<proto::Bytes> frames = co_await onPool(pool, std::move(convert));
    if (gif->cancelled) throw DeviceError(sdk::kGifCancelledText);
    sdk::ProgressSink transfer;
    if (progress) {
      transfer = [progress, count](const sdk::Progress& p) {
        json out = sdk::gifProgressRecord(p);
        out["step"] = p.step;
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
    ended = co_await displayer->updateDisplayerGIF(slot, count, frameBytes, std::move(frames), transfer, std::move(stop));
  } catch (...) {
    failure = std::current_exception();
  }
  gif->sending = false;
  if (failure) std::rethrow_exception(failure);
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
  gif->cancelled = true;
  co_return json{{"cancelled", running}};
}

Awaitable<json> closeGif(std::shared_ptr<OpenGifs> open, json args, Operation op) {
  const Args reader(op, args);
  const Arg a = reader.record();
  co_return json{{"closed", open->close(handleOf(a))}};
}

}  // namespace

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
  auto open = std::make_shared<OpenGifs>();
  const char* range = "first?: number (0-based, default 0), count?: number, crops?: [{index, left, top}], centreAll?: boolean";
  Operation openOp{"openScreenGif", "({data: bytes, displayerType: number, gifNum?: number})",
                   "{handle, gifWidth, gifHeight, frameCount, delaysMs, screen: {width, height}, maxFrames, thumbs: [base64 JPEG], "
                   "firstPng: base64}; "
                   "progress {step: \"parseGif\", current, total, percentage}",
                   {}, true};
  openOp.call = [open, pool, op = openOp](const json& a, ProgressFn progress) {
    return openGif(open, pool, a, op, std::move(progress));
  };
  registry.add(std::move(openOp));

  Operation frameOp{"getScreenGifFrame", "({handle, index})", "{index, width, height, png: base64}", {}};
  frameOp.call = [open, pool, op = frameOp](const json& a, ProgressFn) { return frameOf(open, pool, a, op); };
  registry.add(std::move(frameOp));

  Operation previewOp{"previewScreenGif", std::string("({handle, ") + range + "})",
                      "{frames: [{index, delayMs, jpeg: base64}]} at the screen's size", {}};
  previewOp.call = [open, pool, op = previewOp](const json& a, ProgressFn) { return previewOf(open, pool, a, op); };
  registry.add(std::move(previewOp));

  Operation sendOp{"sendScreenGif", std::string("({handle, slot: 0 | 1, ") + range + "})",
                   "{first, frames, slot}; progress {step: \"prepare\" | clearOld | endClearOld | isWriting | EndWrite, "
                   "framesDone, framesTotal, percentage}",
                   {}, true};
  sendOp.call = [open, pool, displayer, op = sendOp](const json& a, ProgressFn progress) {
    return sendGif(open, pool, displayer, a, op, std::move(progress));
  };
  registry.add(std::move(sendOp));

  Operation cancelOp{"cancelScreenGif", "({handle})", "{cancelled: boolean (a send was running)}", {}};
  cancelOp.call = [open, op = cancelOp](const json& a, ProgressFn) { return cancelGif(open, a, op); };
  registry.add(std::move(cancelOp));

  Operation closeOp{"closeScreenGif", "({handle})", "{closed: boolean}", {}};
  closeOp.call = [open, op = closeOp](const json& a, ProgressFn) { return closeGif(open, a, op); };
  registry.add(std::move(closeOp));
}

}  // namespace quorvex::media
