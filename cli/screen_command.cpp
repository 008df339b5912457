/*
 * Sends frames of a GIF to one of the keyboard's image slots, or selects the slot it starts with.
 * An upload checks its arguments and reads the file before asking the keyboard about its screen,
 * whose size and type then govern decoding, cropping and the number of frames. The chosen frames
 * are all converted before the transfer begins, so a picture that fails to convert leaves the
 * stored images alone. Failures handled here are written to the error stream and give the failure
 * exit code.
 */
#include "cli/screen_command.h"

#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "cli/command_args.h"
#include "cli/media_args.h"
#include "cli/messages.h"
#include "cli/progress_printer.h"
#include "device/sdk/operations/displayer_operations.h"
#include "services/media/gif_frames.h"
#include "services/media/screen_image.h"
#include "services/media/screen_model.h"
#include "util/errors.h"

namespace quorvex::cli {

namespace {

inline constexpr const char* kUpdateFailed = "GIF update failed, please check the GIF file and frame number";

// Where each frame is cut: not at all (stretched whole), around the centre, or at one box.
struct CropChoice {
  enum class Kind { none, centre, box } kind = Kind::none;
  int left = 0;
  int top = 0;
};

// Without the option the kind stays none. "10,20" is split at the first comma into left 10 and top
// 20; a text without a comma, other than the two spellings of centre, is refused.
CropChoice parseCrop(const std::optional<std::string>& text) {
  CropChoice crop;
  if (!text) return crop;
  if (*text == "center" || *text == "centre") {
    crop.kind = CropChoice::Kind::centre;
    return crop;
  }
  const auto comma = text->find(',');
  if (comma == std::string::npos) throw app::UsageError("--crop takes center or X,Y, not '" + *text + "'");
  crop.kind = CropChoice::Kind::box;
  crop.left = wholeNumberArg("--crop", text->substr(0, comma), 0, 65535);
  crop.top = wholeNumberArg("--crop", text->substr(comma + 1), 0, 65535);
  return crop;
}

// With none the frame comes back at its full size, and fitting it to the screen is left to
// toRgb565Frame.
media::RgbaImage cut(const media::RgbaImage& frame, const CropChoice& crop, media::ScreenSize size) {
  switch (crop.kind) {
    case CropChoice::Kind::centre: return media::cropCentre(frame, size);
    case CropChoice::Kind::box: return media::cropImage(frame, crop.left, crop.top, size);
    case CropChoice::Kind::none: break;
  }
  return frame;
}

// These texts replace the step names in the records; the printer has no entry for them and shows
// them as they are.
std::string stepText(const std::string& step) {
  if (step == sdk::gifStep::kClearOld) return "Waiting for keyboard to erase old images...";
  if (step == sdk::gifStep::kEndClearOld) return "old images erased";
  if (step == sdk::gifStep::kEndWrite) return "all frames written";
  if (step == sdk::gifStep::kError) return "the keyboard refused the animation";
  return step;
}

// The screen information of a keyboard that has a screen of a known size; nullopt after saying
// why not.
struct ScreenFacts {
  proto::DisplayerInfo info;
  media::ScreenSize size;
};

Awaitable<std::optional<ScreenFacts>> readScreen(sdk::DeviceSdk& sdk, std::ostream& err) {
  const proto::DisplayerInfo info = co_await sdk.displayerController.getDisplayerInfo();
  // Tested before the type, so that a keyboard without a screen gets this message and not the one
  // about an unknown model.
  if (!info.hasDisplay) {
    err << "The keyboard has no screen.\n";
    co_return std::nullopt;
  }
  const auto size = media::screenSize(info.displayerType);
  if (!size) {
    err << "The keyboard's screen model " << info.displayerType << " is not one Quorvex knows the size of.\n";
    co_return std::nullopt;
  }
  co_return ScreenFacts{info, *size};
}

Awaitable<int> upload(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal, std::ostream& out,
                      std::ostream& err) {
  const CommandArgs parsed = splitCommandArgs("screen upload", args, {"--slot", "--start", "--crop"}, 1);
  const int slot = parsed.flag("--slot") ? wholeNumberArg("--slot", *parsed.flag("--slot"), 0, 1) : 0;
  // The number of frames is not known yet, so this upper bound is only a wide one; the real check
  // follows the decoding.
  const int start = parsed.flag("--start") ? wholeNumberArg("--start", *parsed.flag("--start"), 1, 1 << 20) : 1;
  const CropChoice crop = parseCrop(parsed.flag("--crop"));
  const std::string& path = parsed.words[0];

  const auto file = readMediaFile(path, kMaxGifFile, err);
  if (!file) co_return app::kExitFailed;
  const auto screen = co_await readScreen(sdk, err);
  if (!screen) co_return app::kExitFailed;
  // A gifNum of 0 still counts as one slot. As slot is at most 1, the refusal below can only
  // concern slot 1 on a keyboard with one slot, which is why its text is fixed.
  const int slots = std::max(screen->info.gifNum, 1);
  if (slot >= slots) {
    err << "The keyboard has one image slot: --slot must be 0.\n";
    co_return app::kExitFailed;
  }

  media::GifAnimation animation;
  try {
    animation = media::decodeGif(*file, screen->size);
  } catch (const DeviceError& e) {
    err << e.what() << "\n";
    co_return app::kExitFailed;
  }
  const int frameCount = static_cast<int>(animation.frames.size());
  out << path << ": " << animation.width << "x" << animation.height << ", " << frameCount << " frames\n";
  // An animation without frames ends here too, as start is at least 1.
  if (start > frameCount) {
    err << "--start must be a frame from 1 to " << frameCount << "\n";
    co_return app::kExitFailed;
  }
  const int limit = media::frameLimit(screen->info.displayerType, screen->info.gifNum);
  // The option counts from 1 and the frames from 0, so --start 3 passes index 2. With first 2 and
  // count 5 the message below says frames 3 to 7.
  const media::FrameRange range = media::framesToSend(start - 1, frameCount, limit);

  std::vector<proto::Bytes> frames;
  try {
    for (int i = range.first; i < range.first + range.count; ++i) {
      const media::RgbaImage picture = cut(animation.frames[static_cast<std::size_t>(i)], crop, screen->size);
      frames.push_back(media::toRgb565Frame(picture, screen->size));
    }
  } catch (const DeviceError& e) {
    err << e.what() << "\n";
    co_return app::kExitFailed;
  }
  animation = {};  // the decoded pictures are no longer needed during the transfer

  out << "Sending frames " << range.first + 1 << " to " << range.first + range.count << " (" << range.count
      << " of at most " << limit << ") to image slot " << slot << "\n";
  auto printer = std::make_shared<ProgressPrinter>(out, terminal);
  sdk::ProgressFn progress = drawProgress(printer, [](const nlohmann::json& p) {
    const std::string step = p.value("updateStatus", "");
    // Writing records keep their name, because the printer recognises it and limits its output to
    // one line per tenth.
    return step == sdk::gifStep::kIsWriting ? p : renamedStep(p, stepText(step));
  });
  const auto frameSize = static_cast<std::uint32_t>(screen->size.frameBytes());
  bool accepted = false;
  std::string failure;
  try {
    sdk::ProgressSink steps = [progress](const sdk::Progress& p) { progress(sdk::gifProgressRecord(p)); };
    // The frames are moved away here, so the count is taken from range, and so is the one in the
    // final message.
    accepted = co_await sdk.displayerController.updateDisplayerGIF(slot, range.count, frameSize, std::move(frames),
                                                                   std::move(steps));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  printer->finish();
  if (!failure.empty()) {
    err << "Image update failed: " << describeFailure(failure) << "\n";
    co_return app::kExitFailed;
  }
  if (!accepted) {
    err << kUpdateFailed << "\n";
    co_return app::kExitFailed;
  }
  out << "Image updated: " << range.count << " frames in slot " << slot << "\n";
  co_return app::kExitOk;
}

Awaitable<int> boot(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandArgs parsed = splitCommandArgs("screen boot", args, {}, 1);
  const int slot = wholeNumberArg("screen boot", parsed.words[0], 0, 1);
  const auto screen = co_await readScreen(sdk, err);
  if (!screen) co_return app::kExitFailed;
  // With a single slot there is nothing to choose, so even slot 0 is refused.
  if (screen->info.gifNum < 2) {
    err << "The keyboard has one image slot: it always starts with it.\n";
    co_return app::kExitFailed;
  }
  co_await sdk.displayerController.setDisplayerBoot(slot);
  out << "Boot image set successfully\n";
  co_return app::kExitOk;
}

}  // namespace

Awaitable<int> screenCommand(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal,
                             std::ostream& out, std::ostream& err) {
  const std::string sub = args.empty() ? "" : args.front();
  // With empty args the start must not move past the end, hence the 0. The vector lives in this
  // coroutine until the subcommand has finished, which matters because upload and boot take it by
  // reference.
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (sub == "upload") co_return co_await upload(sdk, rest, terminal, out, err);
  if (sub == "boot") co_return co_await boot(sdk, rest, out, err);
  throw app::UsageError("screen takes upload GIF [--slot N] [--start K] [--crop center|X,Y] or boot N");
}

}  // namespace quorvex::cli
