/*
 * Sends the voice requests through the device base and combines them into upload, download, live
 * playback and two list refreshes. Upload and playback hand callables to the shared flow
 * templates, while the download runs its own start, read and stop loop. Each refresh first reads
 * the voice parameters, which say how many single reads to make, then starts those reads together
 * and gathers their outcomes in order. The last parameters, voice list and key mappings stay in
 * members, and the two refreshes treat a failed read differently: one skips it, the other fails as
 * a whole.
 */
#include "device/sdk/voice_controller.h"
#include "device/sdk/settle_all.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "device/protocol/enums.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/pending.h"

namespace quorvex::sdk {

namespace vp = proto::voiceProtocol;

namespace {

using flow::kStatusOk;

// An exception_ptr cannot be inspected directly, so it is rethrown here to reach its text. It must
// not be null; settleAll calls this only after checking that there is an error.
std::string failureText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown failure";
  }
}

// Results keep the order of the operations given, one slot each. firstFailure is the failure with
// the lowest index, which need not be the earliest in time.
template <class T>
struct Settled {
  std::vector<std::optional<T>> results;  // empty where the operation failed
  std::exception_ptr firstFailure;
};

// Starts every operation at once (the queue sends them one by one) and waits for all of them; a
// failed one is logged and comes back empty.
template <class T>
Awaitable<Settled<T>> settleAll(const Executor& ex, std::vector<Awaitable<T>> ops, std::string what) {
  std::vector<Pending<T>> pending;
  // Everything is started before the first wait below. The vector must not change after this loop,
  // because settle holds a reference to its element while it waits.
  for (auto& op : ops) pending.push_back(start(ex, std::move(op)));
  Settled<T> out;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    // settle hands a failure back as a value, so one failed operation does not end the loop while
    // later ones are still running.
    auto outcome = co_await settle(pending[i]);
    if (outcome.error) {
      logLine(what + " " + std::to_string(i) + " failed: " + failureText(outcome.error));
      if (!out.firstFailure) out.firstFailure = outcome.error;
    }
    // Pushed for a failed operation too, as an empty value, so that slot i still belongs to
    // operation i.
    out.results.push_back(std::move(outcome.value));
  }
  co_return out;
}

Progress readStep(std::uint64_t current, std::uint64_t total, const char* step) {
  return progressStep(step, current, total, "readStatus");
}

}  // namespace

// ---- one request each ----

Awaitable<proto::VoiceParams> VoiceController::getVoiceParams() {
  // Assigned only once the reply is decoded: if the exchange fails, the earlier parameters stay.
  // Both refreshes come through here and so renew them as well.
  voiceParams_ = co_await base_.sendProtocol(vp::getVoiceParams(), vp::voiceParamsData);
  co_return voiceParams_;
}

Awaitable<proto::TrumpetList> VoiceController::getTrumpetListAndPosition() {
  co_return co_await base_.sendProtocol(vp::getTrumpetListAndPosition(), vp::trumpetListData);
}

Awaitable<proto::VoiceFileReply> VoiceController::startVoiceUpdate(int number, std::uint32_t size, proto::Bytes header) {
  hid::OutReport report = vp::startVoiceUpdate(number, size, header);
  co_return co_await base_.sendProtocol(std::move(report), vp::fileData);
}

Awaitable<proto::VoiceChunkReply> VoiceController::sendVoiceFile(std::uint32_t offset, proto::Bytes bytes) {
  hid::OutReport report = vp::sendVoiceFile(offset, bytes);
  co_return co_await base_.sendProtocol(std::move(report), vp::chunkData);
}

Awaitable<proto::VoiceFileReply> VoiceController::stopVoiceUpdate(int number, std::uint32_t size, std::string fileName) {
  hid::OutReport report = vp::stopVoiceUpdate(number, size, fileName);
  co_return co_await base_.sendProtocol(std::move(report), vp::fileData);
}

Awaitable<proto::VoiceFileReply> VoiceController::readVoiceInfo(int number) {
  co_return co_await base_.sendProtocol(vp::readVoiceInfo(number), vp::fileData);
}

Awaitable<proto::VoiceFileReply> VoiceController::startReadVoiceFile(int number) {
  co_return co_await base_.sendProtocol(vp::startReadVoiceFile(number), vp::fileData);
}

// The request carries an offset but no voice number: the file is the one named by the preceding
// startReadVoiceFile.
Awaitable<proto::VoiceDataReply> VoiceController::readVoiceFile(std::uint32_t offset) {
  co_return co_await base_.sendProtocol(vp::readVoiceFile(offset), vp::readFileData);
}

Awaitable<proto::VoiceStatusReply> VoiceController::stopReadVoiceFile() {
  co_return co_await base_.sendProtocol(vp::stopReadVoiceFile(), vp::statusData);
}

Awaitable<proto::VoiceStreamReply> VoiceController::playVoiceRealTime(int control, int index, proto::Bytes bytes) {
  hid::OutReport report = vp::playVoiceRealTime(control, index, bytes);
  co_return co_await base_.sendProtocol(std::move(report), vp::streamData);
}

Awaitable<proto::VoiceStatusReply> VoiceController::playVoice(int control, int value) {
  co_return co_await base_.sendProtocol(vp::playVoice(control, value), vp::statusData);
}

Awaitable<proto::VoiceStatusReply> VoiceController::voiceSpaceManagement(int action, int number, std::uint32_t keyCode) {
  co_return co_await base_.sendProtocol(vp::voiceSpaceManagement(action, number, keyCode), vp::statusData);
}

Awaitable<proto::VoiceStatusReply> VoiceController::writeKeyVoice(std::uint32_t keyCode, int volume, int voiceNumber) {
  co_return co_await base_.sendProtocol(vp::writeKeyVoice(keyCode, volume, voiceNumber), vp::statusData);
}

Awaitable<proto::KeyVoiceReply> VoiceController::readKeyVoice(std::uint32_t keyCode) {
  co_return co_await base_.sendProtocol(vp::readKeyVoice(keyCode), vp::keyVoiceData);
}

Awaitable<proto::KeyVoiceReply> VoiceController::readKeyVoiceByPosition(int position) {
  co_return co_await base_.sendProtocol(vp::readKeyVoiceByPosition(position), vp::keyVoiceByPositionData);
}

// ---- sequences ----

Awaitable<proto::VoiceFileReply> VoiceController::updateVoiceFile(int number, std::string fileName, proto::Bytes data,
                                                                  ProgressSink progress) {
  // The size travels as 32 bits, so a larger file is refused before anything is sent and the cast
  // below keeps the full value.
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw DeviceError("Voice file too large");
  const auto size = static_cast<std::uint32_t>(data.size());
  // The flow may call start up to four times (the first try and three restarts), so the header is
  // sliced afresh on each call and data is left intact. The captured references point at this
  // coroutine's own parameters, which live until the upload ends.
  auto start = [this, number, size, &data] {
    return startVoiceUpdate(number, size, flow::slice(data, 0, proto::kWavHeaderSize));
  };
  auto sendChunk = [this](std::uint32_t offset, proto::Bytes chunk) { return sendVoiceFile(offset, std::move(chunk)); };
  auto stop = [this, number, size, &fileName] { return stopVoiceUpdate(number, size, fileName); };
  // The header already went with the start request, so chunks begin right behind it, while their
  // offsets still count from the beginning of the file. A file no longer than the header sends no
  // chunks.
  co_return co_await flow::upload<proto::VoiceFileReply>(start, sendChunk, stop, data, proto::kWavHeaderSize,
                                                         proto::kVoiceUploadChunk, std::move(progress), "Voice");
}

Awaitable<VoiceDownload> VoiceController::readVoiceFileAll(int number, ProgressSink progress) {
  VoiceDownload out;
  out.number = number;
  // The size is unknown until the keyboard answers the start request, so the first records show 0
  // of 0.
  report(progress, readStep(0, 0, "start"));
  const proto::VoiceFileReply started = co_await startReadVoiceFile(number);
  out.status = started.status;
  out.statusText = started.statusText;
  if (started.status != kStatusOk) {
    logLine("Voice download refused at start: " + started.statusText);
    out.failedStep = "error:start";
    report(progress, readStep(0, 0, "error:start"));
    co_return out;
  }
  out.size = started.size;
  out.name = started.fileName;
  report(progress, readStep(0, out.size, "started"));
  std::uint64_t offset = 0;
  // The size from the start reply drives the loop; a size of 0 goes straight to the stop request.
  while (offset < out.size) {
    const proto::VoiceDataReply chunk = co_await readVoiceFile(static_cast<std::uint32_t>(offset));
    if (!chunk.complete()) {
      // Stopping here silently would hand back a cut file as a whole one.
      out.status = chunk.status;
      out.statusText = chunk.statusText;
      out.failedStep = "error:read";
      break;
    }
    out.data.insert(out.data.end(), chunk.data.begin(), chunk.data.end());
    offset += proto::kVoiceDownloadChunk;
    // The offset moves by whole chunks and can pass the end on the last one, so the reported
    // position is capped at the size.
    report(progress, readStep(std::min<std::uint64_t>(offset, out.size), out.size, "reading"));
  }
  // Also reached after an incomplete chunk, to end the read in the keyboard. In that case the stop
  // reply is not looked at, and the result keeps the status of the failed read.
  const proto::VoiceStatusReply stopped = co_await stopReadVoiceFile();
  if (out.failedStep) {
    logLine("Voice download ended early at offset " + std::to_string(offset) + ": " + out.statusText);
    // The offset was not advanced for the failed chunk, so it marks where reading broke off. The
    // data before it stays in the result, and failedStep tells the caller that it is partial.
    report(progress, readStep(offset, out.size, "error:read"));
    co_return out;
  }
  out.status = stopped.status;
  out.statusText = stopped.statusText;
  if (stopped.status != kStatusOk) {
    logLine("Voice download refused at stop: " + stopped.statusText);
    out.failedStep = "error:stop";
    report(progress, readStep(offset, out.size, "error:stop"));
  } else {
    report(progress, readStep(out.size, out.size, "done"));
  }
  co_return out;
}

Awaitable<proto::VoiceStreamReply> VoiceController::playVoiceRealTimeFlow(int index, proto::Bytes data,
                                                                          ProgressSink progress) {
  // The initializers follow the field order of StreamControls: stop, start, transmit. Pieces are
  // sent with the direct transmit code.
  const flow::StreamControls controls{static_cast<int>(proto::VoiceStreamControl::Stop),
                                      static_cast<int>(proto::VoiceStreamControl::Start),
                                      static_cast<int>(proto::VoiceStreamControl::TransmitDirect)};
  auto send = [this, index](int control, proto::Bytes piece) { return playVoiceRealTime(control, index, std::move(piece)); };
  co_return co_await flow::stream<proto::VoiceStreamReply>(send, data, proto::kVoiceStreamChunk, controls,
                                                           std::move(progress), "Voice");
}

Awaitable<std::vector<VoiceListEntry>> VoiceController::refreshVoiceList() {
  const proto::VoiceParams params = co_await getVoiceParams();
  std::vector<Awaitable<proto::VoiceFileReply>> reads;
  // maxVoiceIndex is itself a valid index, hence <=: a value of 4 gives five reads, 0 to 4. These
  // calls only create the coroutines; they run once settleAll starts them.
  for (int n = 0; n <= params.maxVoiceIndex; ++n) reads.push_back(readVoiceInfo(n));
  const auto settled = co_await settleAll(base_.executor(), std::move(reads), std::string("Voice info read"));
  std::vector<VoiceListEntry> list;
  for (const auto& r : settled.results) {
    // The empty check must come first, since the others look inside the value. Failed reads,
    // refused ones and slots without a name are left out, so one bad slot does not cost the whole
    // list.
    if (!r || r->status != kStatusOk || r->fileName.empty()) continue;
    // The reply for a file has no sampling data here, so each entry takes the rate and depth from
    // the parameters.
    list.push_back({r->number, r->size, r->fileName, params.samplingRate, params.samplingDepth, 1});
  }
  // Replaced only at the end: if reading the parameters fails, the previous list stays.
  voiceList_ = list;
  co_return list;
}

Awaitable<std::vector<KeyVoiceMapping>> VoiceController::refreshKeyVoiceMappings() {
  // The kept list is emptied before anything is read, so that a failure leaves it empty.
  keyVoiceMappings_.clear();
  const proto::VoiceParams params = co_await getVoiceParams();
  std::vector<Awaitable<proto::KeyVoiceReply>> reads;
  // Here the limit is a count, hence <: a count of 3 reads positions 0, 1 and 2.
  for (int p = 0; p < params.currentKeyVoiceCount; ++p) reads.push_back(readKeyVoiceByPosition(p));
  const auto settled = co_await settleAll(base_.executor(), std::move(reads), std::string("Key voice read"));
  // Thrown only after all reads have settled, so none is still running. Past this line every slot
  // holds a value, which is why the loop below uses r-> without a check.
  if (settled.firstFailure) std::rethrow_exception(settled.firstFailure);
  std::vector<KeyVoiceMapping> list;
  for (const auto& r : settled.results) {
    // A position that answers with key code 0 is skipped, as is one whose status is not OK.
    if (r->status == kStatusOk && r->keyCode != 0) list.push_back({r->keyCode, r->voiceNumber, r->volume});
  }
  keyVoiceMappings_ = list;
  co_return list;
}

}  // namespace quorvex::sdk
