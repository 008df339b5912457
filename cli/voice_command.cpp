/*
 * Turns audio files into mono WAV files on the computer, and sends a WAV file to a voice slot of
 * the keyboard. Conversion is an ordinary function that needs no device; upload is a coroutine
 * that checks the file locally first, then asks the keyboard for its limits, and only then
 * transfers. Bad arguments throw UsageError, while files that cannot be used and refused transfers
 * return kExitFailed.
 */
#include "cli/voice_command.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "cli/command_args.h"
#include "cli/media_args.h"
#include "cli/messages.h"
#include "cli/progress_printer.h"
#include "device/sdk/operations/progress_json.h"
#include "services/media/audio_convert.h"
#include "util/errors.h"

namespace quorvex::cli {

namespace {

constexpr int kMaxSampleRate = 192000;
// The largest WAV file uploaded: a 32-bit size, but keyboards hold a few MiB at most.
constexpr std::uint64_t kMaxVoiceFile = 64u << 20;

}  // namespace

int voiceConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The front word is checked here as well, so the slice below always has an element to skip.
  if (args.empty() || args.front() != "convert") throw app::UsageError("voice takes convert IN OUT --rate R --depth D or upload FILE --slot N");
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  const CommandArgs parsed = splitCommandArgs("voice convert", rest, {"--rate", "--depth"}, 2);
  if (!parsed.flag("--rate") || !parsed.flag("--depth")) throw app::UsageError("voice convert needs --rate R and --depth D");
  const int rate = wholeNumberArg("--rate", *parsed.flag("--rate"), 1, kMaxSampleRate);
  const int depth = wholeNumberArg("--depth", *parsed.flag("--depth"), 1, 32);
  // The range 1 to 32 lets values such as 24 through the number check, so that they get this
  // message naming the three depths instead of a range error.
  if (!media::isKeyboardDepth(depth)) throw app::UsageError("--depth takes 8, 12 or 16 (bits per sample), not " + std::to_string(depth));
  const std::string& in = parsed.words[0];
  const std::string& outPath = parsed.words[1];

  std::error_code ec;
  // The error_code overload reports a missing or unreadable path through `ec` rather than by
  // throwing, and gives the size without loading the file.
  const auto size = std::filesystem::file_size(in, ec);
  if (ec) {
    err << "Cannot read " << in << ": " << ec.message() << "\n";
    return app::kExitFailed;
  }
  try {
    // Size and name are checked before the read, so a file refused here is never loaded into
    // memory.
    media::validateAudioFile(size, "", std::filesystem::path(in).filename().string());
  } catch (const DeviceError& e) {
    err << e.what() << "\n";
    return app::kExitFailed;
  }
  const auto file = readMediaFile(in, media::kAudioFileLimit, err);
  if (!file) return app::kExitFailed;
  proto::Bytes wav;
  try {
    wav = media::convertToKeyboardWav(*file, rate, depth, 1);
  } catch (const DeviceError& e) {
    err << e.what() << "\n";
    return app::kExitFailed;
  }
  if (!writeMediaFile(outPath, wav, err)) return app::kExitFailed;
  // The header is read back from the converted bytes, so the summary shows what was written and
  // not what was asked for.
  const media::WavHeader h = media::readWavHeader(wav);
  // Bits are rounded up to whole bytes per sample: 12-bit gives (12 + 7) / 8 = 2, so 64000 data
  // bytes at 16000 Hz last 2 s. One channel is assumed, as the conversion asks for one, and a rate
  // of 0 gives 0 instead of a division by zero.
  const double seconds = h.sampleRate > 0 ? h.dataSize / double(h.sampleRate * ((h.bitsPerSample + 7) / 8)) : 0;
  out << "Wrote " << outPath << ": " << wav.size() << " bytes, " << h.sampleRate << " Hz, " << h.bitsPerSample
      << "-bit, mono, " << seconds << " s\n";
  return app::kExitOk;
}

namespace {

// Everything that can be decided from the arguments and the file comes before the first co_await,
// so a bad file costs no exchange with the keyboard. `args` starts after the word `upload`.
Awaitable<int> upload(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal, std::ostream& out,
                      std::ostream& err) {
  const CommandArgs parsed = splitCommandArgs("voice upload", args, {"--slot"}, 1);
  if (!parsed.flag("--slot")) throw app::UsageError("voice upload needs --slot N");
  // 0 to 255 is only the outer range; the keyboard's own highest index is compared further down,
  // once it is known.
  const int slot = wholeNumberArg("--slot", *parsed.flag("--slot"), 0, 255);
  const std::string& path = parsed.words[0];
  auto read = readMediaFile(path, kMaxVoiceFile, err);
  if (!read) co_return app::kExitFailed;
  // The header's values are checked, and extra chunks (LIST, ...) left out: the keyboard takes
  // the plain 44-byte header followed by the samples.
  if (!media::readWavHeader(*read).valid) {
    err << path << " is not a PCM WAV file; convert it first with quorvexctl voice convert\n";
    co_return app::kExitFailed;
  }
  // Optional so that it can be filled inside the try block and still be used after it.
  std::optional<proto::Bytes> file;
  try {
    file = media::keyboardVoiceFile(*read);
  } catch (const DeviceError& e) {
    err << path << " is not a WAV file the keyboard takes (" << e.what()
        << "); convert it first with quorvexctl voice convert\n";
    co_return app::kExitFailed;
  }
  const media::WavHeader header = media::readWavHeader(*file);
  const proto::VoiceParams params = co_await sdk.voiceController.getVoiceParams();
  // maxVoiceIndex is itself a usable slot: with 9, slots 0 to 9 pass and 10 is refused.
  if (slot > params.maxVoiceIndex) {
    err << "The keyboard stores voices 0 to " << params.maxVoiceIndex << ": --slot " << slot << " is out of range\n";
    co_return app::kExitFailed;
  }
  // A mismatch only prints a note and the upload goes on. A reported rate of 0 gives nothing to
  // compare with, so the note is left out.
  if (params.samplingRate > 0 && (header.sampleRate != params.samplingRate || header.bitsPerSample != params.samplingDepth)) {
    err << "Note: the keyboard plays " << params.samplingRate << " Hz " << params.samplingDepth << "-bit sound; "
        << path << " is " << header.sampleRate << " Hz " << header.bitsPerSample << "-bit\n";
  }

  auto printer = std::make_shared<ProgressPrinter>(out, terminal);
  // Only the "sending" step is renamed before it is drawn; other steps, and progress without an
  // updateStatus, pass through unchanged.
  sdk::ProgressFn progress = drawProgress(printer, [](const nlohmann::json& p) {
    const std::string step = p.value("updateStatus", "");
    return step == "sending" ? renamedStep(p, "isWriting") : p;
  });
  // Kept apart from `name`, which is moved into the upload, because the success line may still
  // need it.
  const std::string shownName = std::filesystem::path(path).filename().string();
  std::string name = shownName;
  // Taken now because the bytes are moved away by the upload call.
  const std::size_t size = file->size();
  proto::VoiceFileReply reply;
  // The exception's text is carried out of the handler so that the progress printer is finished
  // before anything is written to `err`, on success and failure alike.
  std::string failure;
  try {
    sdk::ProgressSink steps = sdk::progressTo(progress);
    reply = co_await sdk.voiceController.updateVoiceFile(slot, std::move(name), std::move(*file), std::move(steps));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  printer->finish();
  if (!failure.empty()) {
    err << "Voice upload failed: " << describeFailure(failure) << "\n";
    co_return app::kExitFailed;
  }
  // The transfer can complete without an exception and still be refused; a status other than 0
  // means that.
  if (reply.status != 0) {
    err << "Voice upload failed: " << reply.statusText << "\n";
    co_return app::kExitFailed;
  }
  out << "Stored voice " << slot << ": " << (reply.fileName.empty() ? shownName : reply.fileName) << " (" << size << " bytes)\n";
  co_return app::kExitOk;
}

}  // namespace

Awaitable<int> voiceCommand(sdk::DeviceSdk& sdk, const std::vector<std::string>& args, bool terminal,
                            std::ostream& out, std::ostream& err) {
  const std::string sub = args.empty() ? "" : args.front();
  // With no arguments the offset stays 0, since begin() + 1 would step past the end of an empty
  // vector.
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (sub == "upload") co_return co_await upload(sdk, rest, terminal, out, err);
  throw app::UsageError("voice takes convert IN OUT --rate R --depth D or upload FILE --slot N");
}

}  // namespace quorvex::cli
