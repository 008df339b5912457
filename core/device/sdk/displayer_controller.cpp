#include "device/sdk/displayer_controller.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "util/log.h"

namespace quorvex::sdk {

namespace dp = proto::displayerProtocol;
using nlohmann::json;

namespace {

// The progress records of one transfer. Built only when somebody listens: a transfer reports
// thousands of chunks.
class GifProgress {
 public:
  GifProgress(const ProgressFn& progress, std::int64_t total) : progress_(progress), total_(total) {}

  // A step before any chunk: every count is 0.
  void stage(const char* status) const { send(status, 0, 0, 0, 0); }
  void step(const char* status, std::int64_t current, int index) const {
    send(status, current, total_, total_ > 0 ? current * 100 / total_ : 100, index);
  }

 private:
  void send(const char* status, std::int64_t current, std::int64_t total, std::int64_t percentage, int index) const {
    if (!progress_) return;
    progress_(json{{"current", current},
                   {"total", total},
                   {"percentage", percentage},
                   {"updateStatus", status},
                   {"index", index}});
  }

  const ProgressFn& progress_;
  std::int64_t total_;
};

std::size_t paddedLength(std::size_t length) {
  return (length + kDisplayerFramePage - 1) / kDisplayerFramePage * kDisplayerFramePage;
}

int byteArg(const json& args, std::size_t i, const Operation& op) {
  const auto v = argAt<std::int64_t>(args, i, op);
  if (v < 0 || v > 255) badArguments(op, i, "out of range 0-255");
  return static_cast<int>(v);
}

std::uint32_t u32Arg(const json& args, std::size_t i, const Operation& op) {
  const auto v = argAt<std::int64_t>(args, i, op);
  if (v < 0 || v > 0xFFFFFFFFll) badArguments(op, i, "out of range 0-4294967295");
  return static_cast<std::uint32_t>(v);
}

// Standard base64 with optional '=' padding; nullopt for anything else.
std::optional<proto::Bytes> fromBase64(const std::string& text) {
  static const std::array<int, 256> values = [] {
    std::array<int, 256> t{};
    t.fill(-1);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return t;
  }();
  std::size_t end = text.size();
  while (end > 0 && text.size() - end < 2 && text[end - 1] == '=') --end;
  if (end % 4 == 1) return std::nullopt;
  proto::Bytes out;
  out.reserve(end * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = values[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>((bits >> held) & 0xFF));
    }
  }
  return out;
}

// Frames as lists of byte values or as base64 text.
std::vector<proto::Bytes> framesArg(const json& args, std::size_t i, const Operation& op) {
  if (!args.is_array() || i >= args.size()) badArguments(op, i, "missing");
  const json& list = args[i];  // not copied: frames run to hundreds of kilobytes
  if (!list.is_array()) badArguments(op, i, "is not a list of frames");
  std::vector<proto::Bytes> frames;
  frames.reserve(list.size());
  for (std::size_t f = 0; f < list.size(); ++f) {
    const json& frame = list[f];
    const std::string where = "frame " + std::to_string(f);
    if (frame.is_string()) {
      auto bytes = fromBase64(frame.get_ref<const std::string&>());
      if (!bytes) badArguments(op, i, where + " is not base64");
      frames.push_back(std::move(*bytes));
      continue;
    }
    if (!frame.is_array()) badArguments(op, i, where + " is neither a list of bytes nor base64");
    proto::Bytes bytes;
    bytes.reserve(frame.size());
    for (const json& b : frame) {
      if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
        badArguments(op, i, where + " holds a value that is not a byte");
      }
      bytes.push_back(static_cast<std::uint8_t>(b.get<int>()));
    }
    frames.push_back(std::move(bytes));
  }
  return frames;
}

// Registers an operation whose body is a coroutine lambda without captures taking the controller,
// the arguments, the progress receiver and the operation: a suspended call owns what it uses.
template <class Body>
void addOperation(OperationRegistry& registry, DisplayerController& c, const char* name, const char* args,
                  const char* result, Body body, bool reportsProgress = false) {
  Operation op{name, args, result, {}, reportsProgress};
  registry.add({name, args, result,
                [&c, body, op](const json& a, ProgressFn progress) { return body(c, a, std::move(progress), op); },
                reportsProgress});
}

}  // namespace

Awaitable<proto::DisplayerInfo> DisplayerController::getDisplayerInfo() {
  co_return co_await base_.sendProtocol(dp::info(), dp::infoData);
}

Awaitable<proto::Bytes> DisplayerController::setDisplayerBoot(int slot) {
  co_return co_await base_.sendProtocol(dp::bootAnimation(slot), proto::toBytes);
}

Awaitable<bool> DisplayerController::updateDisplayerGIF(int slot, int frameCount, std::uint32_t frameSize,
                                                        std::vector<proto::Bytes> frames, ProgressFn progress,
                                                        std::function<bool()> stop) {
  std::int64_t total = 0;
  for (const proto::Bytes& frame : frames) total += static_cast<std::int64_t>(frame.size());
  const GifProgress report(progress, total);

  report.stage(gifStep::kClearOld);
  Request start{dp::gif(slot, frameCount, frameSize)};
  const proto::Bytes reply = co_await base_.sendData(std::move(start), kGifReplyTimeoutMs);
  if (!dp::gifAccepted(reply)) {
    report.stage(gifStep::kError);
    co_return false;
  }
  report.stage(gifStep::kEndClearOld);

  std::uint32_t address = 0;
  std::array<std::uint8_t, proto::kDisplayerChunkSize> chunk{};
  for (std::size_t index = 0; index < frames.size(); ++index) {
    const proto::Bytes& frame = frames[index];
    const std::size_t padded = paddedLength(frame.size());
    for (std::size_t from = 0; from < padded; from += chunk.size()) {
      if (stop && stop()) throw DeviceError(kGifCancelledText);
      const std::size_t length = std::min(chunk.size(), padded - from);
      // The frame's bytes, then the page padding: 0xFF, as erased flash reads.
      const std::size_t fromFrame = from < frame.size() ? std::min(length, frame.size() - from) : 0;
      std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(from), fromFrame, chunk.begin());
      std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(fromFrame), chunk.begin() + static_cast<std::ptrdiff_t>(length),
                std::uint8_t{0xFF});
      Request write{dp::upgradeFlash(address, proto::ByteView(chunk.data(), length))};
      co_await base_.sendData(std::move(write));
      report.step(gifStep::kIsWriting, std::min<std::int64_t>(address, total), static_cast<int>(index));
      address += static_cast<std::uint32_t>(length);
    }
  }
  report.step(gifStep::kEndWrite, total, frames.empty() ? 0 : static_cast<int>(frames.size() - 1));
  co_return true;
}

void DisplayerController::registerOperations(OperationRegistry& registry) {
  using C = DisplayerController;
  addOperation(registry, *this, "getDisplayerInfo", "()", "{hasDisplay, displayerType, gifNum}",
               [](C& c, json, ProgressFn, Operation) -> Awaitable<json> {
                 const proto::DisplayerInfo info = co_await c.getDisplayerInfo();
                 co_return proto::toJson(info);
               });
  addOperation(registry, *this, "setDisplayerBoot", "(slot: 0 | 1)", "the reply report as 64 byte values",
               [](C& c, json a, ProgressFn, Operation op) -> Awaitable<json> {
                 const int slot = byteArg(a, 0, op);
                 const proto::Bytes reply = co_await c.setDisplayerBoot(slot);
                 co_return json(reply);
               });
  addOperation(registry, *this, "updateDisplayerGIF",
               "(slot: 0 | 1, frameCount, frameSize: bytes, frames: [[byte, ...] | base64 text, ...]); progress "
               "{current, total, percentage, updateStatus, index}",
               "{updateStatus: \"EndWrite\", total} | {error: text} when the keyboard refuses",
               [](C& c, json a, ProgressFn progress, Operation op) -> Awaitable<json> {
                 const int slot = byteArg(a, 0, op);
                 const int frameCount = byteArg(a, 1, op);
                 const std::uint32_t frameSize = u32Arg(a, 2, op);
                 std::vector<proto::Bytes> frames = framesArg(a, 3, op);
                 std::int64_t total = 0;
                 for (const proto::Bytes& f : frames) total += static_cast<std::int64_t>(f.size());
                 const bool ended = co_await c.updateDisplayerGIF(slot, frameCount, frameSize, std::move(frames),
                                                                  std::move(progress));
                 if (!ended) {
                   logLine(std::string("updateDisplayerGIF: ") + kGifRefusedText + " (slot " + std::to_string(slot) + ")");
                   co_return json{{"error", kGifRefusedText}};
                 }
                 co_return json{{"updateStatus", gifStep::kEndWrite}, {"total", total}};
               },
                    true);
}

}  // namespace quorvex::sdk
