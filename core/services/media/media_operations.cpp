#include "services/media/media_operations.h"

#include "device/sdk/voice_controller.h"
#include "services/media/audio_convert.h"
#include "services/media/gif_frames.h"
#include "services/media/screen_image.h"
#include "services/media/screen_model.h"
#include "util/bytes_json.h"
#include "util/errors.h"

namespace quorvex::media {

namespace {

using nlohmann::json;
using sdk::MediaArgs;
using sdk::Operation;
using sdk::ProgressFn;

Awaitable<json> ready(json value) { co_return value; }
Awaitable<json> failed(std::exception_ptr error) {
  std::rethrow_exception(error);
  co_return json();
}

// The work is done when the operation is called (it needs no I/O); its result or failure is
// handed back through the awaitable.
template <class Body>
void addOperation(sdk::OperationRegistry& registry, const char* name, const char* args, const char* result, Body body) {
  Operation op{name, args, result, {}};
  registry.add({name, args, result, [body, op](const json& a, ProgressFn progress) {
                  try {
                    const json record = a.is_array() && !a.empty() && a[0].is_object() ? a[0] : json::object();
                    return ready(body(MediaArgs(a, op), record, progress));
                  } catch (...) {
                    return failed(std::current_exception());
                  }
                }});
}

ScreenSize screenOf(const MediaArgs& a) {
  const auto type = static_cast<int>(a.integer("displayerType"));
  const auto size = screenSize(type);
  if (!size) throw DeviceError("No screen size is known for screen model " + std::to_string(type));
  return *size;
}

GifAnimation decode(const MediaArgs& a, ScreenSize screen, const ProgressFn& progress) {
  const proto::Bytes file = a.bytes("data");
  GifProgressFn report;
  if (progress) report = [&](int done) { progress(json{{"framesDone", done}}); };
  return decodeGif(file, screen, report);
}

// The crop of every frame: "center", a record {left, top} for all frames, or a list with one
// {left, top} record (or null for no crop) per frame.
RgbaImage cropFor(const json& crop, std::size_t index, const RgbaImage& frame, ScreenSize screen) {
  if (crop.is_null()) return frame;
  if (crop.is_string()) {
    if (crop.get<std::string>() != "center") throw DeviceError("crop is \"center\", {left, top} or a list of them");
    return cropCentre(frame, screen);
  }
  const json& box = crop.is_array() ? (index < crop.size() ? crop[index] : json()) : crop;
  if (box.is_null()) return frame;
  if (!box.is_object() || !box.contains("left") || !box.contains("top") || !box["left"].is_number_integer() ||
      !box["top"].is_number_integer()) {
    throw DeviceError("a crop box is {left, top} in whole pixels");
  }
  return cropImage(frame, box["left"].get<int>(), box["top"].get<int>(), screen);
}

json parseGifFrames(const MediaArgs& a, const json&, const ProgressFn& progress) {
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

json cropGifFrames(const MediaArgs& a, const json&, const ProgressFn& progress) {
  const ScreenSize screen = screenOf(a);
  const GifAnimation animation = decode(a, screen, progress);
  const bool oneBox = a.has("left") || a.has("top");
  json frames = json::array();
  for (std::size_t i = 0; i < animation.frames.size(); ++i) {
    if (oneBox) {
      if (static_cast<std::int64_t>(i) != a.integer("index")) continue;
      const RgbaImage cut = cropImage(animation.frames[i], static_cast<int>(a.integer("left")),
                                      static_cast<int>(a.integer("top")), screen);
      frames.push_back({{"index", i}, {"png", base64Encode(encodePng(cut))}});
    } else {
      frames.push_back({{"index", i}, {"jpeg", base64Encode(encodeJpeg(cropCentre(animation.frames[i], screen)))}});
    }
  }
  if (frames.empty()) throw DeviceError("The GIF has no frame " + std::to_string(a.integerOr("index", 0)));
  return frames;
}

json prepareScreenFrames(const MediaArgs& a, const json& record, const ProgressFn& progress) {
  const ScreenSize screen = screenOf(a);
  const GifAnimation animation = decode(a, screen, progress);
  const int limit = frameLimit(static_cast<int>(a.integer("displayerType")), static_cast<int>(a.integer("gifNum")));
  const FrameRange range =
      framesToSend(static_cast<int>(a.integerOr("start", 0)), static_cast<int>(animation.frames.size()), limit);
  if (range.count == 0) throw DeviceError("The GIF has no frame " + std::to_string(range.first));
  const json crop = record.value("crop", json());
  json frames = json::array();
  for (int i = range.first; i < range.first + range.count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    frames.push_back(base64Encode(toRgb565Frame(cropFor(crop, index, animation.frames[index], screen), screen)));
  }
  return {{"first", range.first},
          {"frameCount", range.count},
          {"frameSize", screen.frameBytes()},
          {"maxFrames", limit},
          {"frames", std::move(frames)}};
}

json validateAudio(const MediaArgs& a, const json&, const ProgressFn&) {
  validateAudioFile(static_cast<std::uint64_t>(a.integer("size")), a.text("type"), a.text("name"));
  return true;
}

json convertAudio(const MediaArgs& a, const json&, const ProgressFn&) {
  const proto::Bytes file = a.bytes("data");
  return base64Encode(convertToKeyboardWav(file, static_cast<int>(a.integer("sampleRate")),
                                           static_cast<int>(a.integer("sampleDepth")),
                                           static_cast<int>(a.integerOr("channels", 1))));
}

}  // namespace

void registerMediaOperations(sdk::OperationRegistry& registry) {
  addOperation(registry, "parseGifFrames", "({data: bytes, displayerType: number})",
               "{gifWidth, gifHeight, frames: [{index, width, height, delayMs, png: base64}]}", parseGifFrames);
  addOperation(registry, "cropGifFrames", "({data: bytes, displayerType: number, index?, left?, top?})",
               "[{index, png: base64}] for one box, or [{index, jpeg: base64}] for every frame around its centre",
               cropGifFrames);
  addOperation(registry, "prepareScreenFrames",
               "({data: bytes, displayerType: number, gifNum: number, start?: number, "
               "crop?: \"center\" | {left, top} | [{left, top} | null]})",
               "{first, frameCount, frameSize, maxFrames, frames: [base64]}", prepareScreenFrames);
  addOperation(registry, "validateAudioFile", "({size: number, type?: string, name?: string})", "true",
               validateAudio);
  addOperation(registry, "convertToKeyboardWav",
               "({data: bytes, sampleRate: number, sampleDepth: number, channels?: number})", "base64 WAV file",
               convertAudio);
}

}  // namespace quorvex::media
