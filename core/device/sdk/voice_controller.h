#pragma once
// Voice group (14): parameters, sound files, key mappings, playback and streaming. One operation
// per request, each returning the decoded reply (a request without reply fails with the
// exchange's failure), and the sequences built on them: upload, download, stream, and the voice
// list and key mapping refreshes.
#include <optional>
#include <string>
#include <vector>

#include "device/protocol/voice_protocol.h"
#include "device/sdk/device_base.h"
#include "device/sdk/progress.h"
#include "device/sdk/transfer_flow.h"

namespace quorvex::sdk {

// How often an upload closes an update the keyboard still holds open and starts again before it
// gives up with error:start: a keyboard that answers "updating" to every start must not keep the
// upload going for ever.
using flow::kMaxUploadRestarts;

struct VoiceListEntry {
  int number = 0;
  std::uint32_t size = 0;
  std::string fileName;
  int sampleRate = 0;
  int bitDepth = 0;
  int channels = 1;
};

struct KeyVoiceMapping {
  std::uint32_t keyCode = 0;
  int voiceNumber = 0;
  int volume = 0;
};

// A finished download, or the reply that ended it early with the step that reported it.
struct VoiceDownload {
  std::optional<std::string> failedStep;  // "error:start", "error:read" or "error:stop"
  int status = 0;
  std::string statusText;
  int number = 0;
  std::uint32_t size = 0;
  std::string name;
  proto::Bytes data;  // every byte received: up to 55 bytes past `size`
};

class VoiceController {
 public:
  explicit VoiceController(DeviceBase& base) : base_(base) {}

  // Also kept as voiceParams() for the list and mapping refreshes.
  Awaitable<proto::VoiceParams> getVoiceParams();
  Awaitable<proto::TrumpetList> getTrumpetListAndPosition();
  Awaitable<proto::VoiceFileReply> startVoiceUpdate(int number, std::uint32_t size, proto::Bytes header);
  Awaitable<proto::VoiceChunkReply> sendVoiceFile(std::uint32_t offset, proto::Bytes bytes);
  Awaitable<proto::VoiceFileReply> stopVoiceUpdate(int number, std::uint32_t size, std::string fileName);
  Awaitable<proto::VoiceFileReply> readVoiceInfo(int number);
  Awaitable<proto::VoiceFileReply> startReadVoiceFile(int number);
  Awaitable<proto::VoiceDataReply> readVoiceFile(std::uint32_t offset);
  Awaitable<proto::VoiceStatusReply> stopReadVoiceFile();
  Awaitable<proto::VoiceStreamReply> playVoiceRealTime(int control, int index, proto::Bytes bytes);
  Awaitable<proto::VoiceStatusReply> playVoice(int control, int value);
  Awaitable<proto::VoiceStatusReply> voiceSpaceManagement(int action, int number, std::uint32_t keyCode);
  Awaitable<proto::VoiceStatusReply> writeKeyVoice(std::uint32_t keyCode, int volume, int voiceNumber);
  Awaitable<proto::KeyVoiceReply> readKeyVoice(std::uint32_t keyCode);
  Awaitable<proto::KeyVoiceReply> readKeyVoiceByPosition(int position);

  // Uploads a WAV file (header included) as voice `number`. Progress records {current, total,
  // percentage, updateStatus} with the steps start, sending, done, error:start, error:stop. An
  // update the keyboard still holds open (status 1) is closed and the upload starts again, at most
  // kMaxUploadRestarts times. The result is the last reply (start or stop); its status tells
  // whether the file was stored.
  Awaitable<proto::VoiceFileReply> updateVoiceFile(int number, std::string fileName, proto::Bytes data,
                                                   ProgressSink progress = {});
  // Downloads voice `number`. Progress records {current, total, percentage, readStatus} with the
  // steps start, started, reading, done, error:start, error:read, error:stop. A read answered
  // without data or with an error status before the end ends the download with error:read.
  Awaitable<VoiceDownload> readVoiceFileAll(int number, ProgressSink progress = {});
  // Streams `data` for immediate playback in 60-byte pieces. Progress records {current, total,
  // percentage, rtStatus} with the steps rtStart, rtDone, error:rtStart, error:rtSend,
  // error:rtStop. The result is the reply that decided the outcome.
  Awaitable<proto::VoiceStreamReply> playVoiceRealTimeFlow(int index, proto::Bytes data, ProgressSink progress = {});

  // Reads the parameters, then every voice 0..maxVoiceIndex at once; a failed read is skipped.
  // The stored voices with a name, in number order. Fails (keeping the last list) only when the
  // parameters cannot be read.
  Awaitable<std::vector<VoiceListEntry>> refreshVoiceList();
  // Reads the parameters, then every stored mapping position at once; mappings with keycode 0 are
  // dropped. Any failed read empties the kept list and fails the refresh with that failure.
  Awaitable<std::vector<KeyVoiceMapping>> refreshKeyVoiceMappings();

  const proto::VoiceParams& voiceParams() const { return voiceParams_; }
  const std::vector<VoiceListEntry>& voiceList() const { return voiceList_; }
  const std::vector<KeyVoiceMapping>& keyVoiceMappings() const { return keyVoiceMappings_; }

 private:
  DeviceBase& base_;
  proto::VoiceParams voiceParams_;
  std::vector<VoiceListEntry> voiceList_;
  std::vector<KeyVoiceMapping> keyVoiceMappings_;
};

}  // namespace quorvex::sdk
