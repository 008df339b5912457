// Key sounds of the virtual keyboard (models with voice playback): one loudspeaker taking 16-bit
// sound at 16,000 samples per second, a sound store of limited space holding voices 0..15 with
// their names, key-to-voice mappings, playback and a real-time stream with a small buffer.
//
// The store answers as a keyboard does: an upload that does not fit answers InsufficientSpace; an
// update stays open until stopped, and a new start meanwhile answers UpdatingVoiceData; stopping
// keeps the file when every byte arrived and drops it otherwise. The stream buffer is the one the
// haptic group has too (sim/voice_transfer.h).
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/keyboard_model.h"
#include "sim/virtual_keyboard.h"
#include "sim/voice_transfer.h"

namespace quorvex::sim {
namespace {

using proto::Bytes;
using proto::Report;
using proto::VoiceStatus;

constexpr int kTrumpetCount = 1;
constexpr int kSamplingDepth = 16;
constexpr int kSamplingRate = 16000;
constexpr int kMaxKeyCount = 128;
constexpr int kMaxVoiceIndex = 15;
constexpr int kPlayDepth = 16;
// One second is 16,000 samples of 2 bytes plus the 44-byte header, 32,044 bytes. Four take 128,176
// of the 131,072 here.
constexpr std::size_t kStoreSpace = 128 * 1024;  // four one-second sounds, a little more
constexpr std::size_t kHeaderSize = 44;
constexpr std::size_t kNameSize = 36;
// A 64-byte report less the 6 bytes before the sound data.
constexpr std::size_t kUploadChunk = 58;
// A 64-byte report less the 8 bytes before the sound data.
constexpr std::size_t kDownloadChunk = 56;
constexpr std::array<int, 4> kTrumpetPosition{0, 7, 0, 8};  // row1, col1, row2, col2
constexpr int kMaxVolume = 100;

struct StoredVoice {
  Bytes data;  // the whole file, header included
  std::array<std::uint8_t, kNameSize> name{};
};

// What one keyboard's voice commands share. Upload, download, stream and playback are tracked
// separately, so one can be open while another runs. updateNumber means something only while
// update is set.
struct VoiceState {
  std::map<int, StoredVoice> voices;
  // A list rather than a map because readMappingAt addresses entries by position. writeMapping
  // keeps each keycode to one entry.
  std::vector<std::pair<std::uint16_t, std::pair<int, int>>> mappings;  // keycode -> (volume, number)
  std::optional<OpenUpdate> update;  // its header arrives with the start
  int updateNumber = 0;
  std::optional<int> reading;
  StreamBuffer stream;
  std::optional<int> playing;
  int volume = 80;

  // Bytes taken by stored voices, leaving out `except`, the voice about to be replaced. Without an
  // argument every voice counts, since an empty optional equals no number. An upload still open is
  // not included.
  std::size_t used(std::optional<int> except = {}) const {
    std::size_t n = 0;
    for (const auto& [number, v] : voices) {
      if (number != except) n += v.data.size();
    }
    return n;
  }
};

// Echoes the first two request bytes and puts the status in byte 2; the rest stays zero for the
// caller to fill.
Report reply(const Report& request, VoiceStatus status) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  r[2] = proto::byteOf(status);
  return r;
}

// status, number, size, name: the shape of the file replies.
Report fileReply(const Report& request, VoiceStatus status, int number, std::uint32_t size,
                 const std::array<std::uint8_t, kNameSize>& name) {
  // The number goes in byte 3, the size in bytes 4 to 7 and the name in bytes 8 to 43.
  Report r = reply(request, status);
  r[3] = static_cast<std::uint8_t>(number);
  proto::putU32le(r, 4, size);
  std::copy(name.begin(), name.end(), r.begin() + 8);
  return r;
}

// This reply has no status: byte 2 already holds the first value, so it is not built with reply().
// The count in bytes 8 and 9 is that of the mappings present now, while bytes 6 and 7 give the
// limit.
Report params(VoiceState& s, const Report& request) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  r[2] = kTrumpetCount;
  r[3] = kSamplingDepth;
  proto::putU16le(r, 4, kSamplingRate);
  proto::putU16le(r, 6, kMaxKeyCount);
  proto::putU16le(r, 8, static_cast<std::uint32_t>(s.mappings.size()));
  r[10] = kMaxVoiceIndex;
  r[11] = kPlayDepth;
  return r;
}

Report trumpets(const Report& request) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  // Also without a status: the four values fill bytes 2 to 9, two bytes each.
  for (std::size_t i = 0; i < kTrumpetPosition.size(); ++i) proto::putU16le(r, 2 + 2 * i, static_cast<std::uint32_t>(kTrumpetPosition[i]));
  return r;
}

// Opens an upload. Number and size are echoed whatever the outcome. An open update is tested for
// first, so a second start is refused without disturbing it.
Report startUpdate(VoiceState& s, const Report& request) {
  const int number = request[2];
  const std::uint32_t size = proto::u32leAt(request, 4);
  Report r = reply(request, VoiceStatus::Success);
  r[3] = static_cast<std::uint8_t>(number);
  proto::putU32le(r, 4, size);
  if (s.update) {
    // The size must cover the header, because all 44 header bytes are written below.
    r[2] = proto::byteOf(VoiceStatus::UpdatingVoiceData);
  } else if (number > kMaxVoiceIndex || size < kHeaderSize) {
    // The voice being replaced does not count. With four voices of 32,044 bytes, rewriting one
    // needs 96,132 + 32,044 = 128,176 bytes and fits; a fifth would need 160,220 and does not.
    r[2] = proto::byteOf(VoiceStatus::ParameterError);
  } else if (s.used(number) + size > kStoreSpace) {
    r[2] = proto::byteOf(VoiceStatus::InsufficientSpace);
  } else {
    OpenUpdate u = OpenUpdate::ofSize(size);
    // The header travels in bytes 8 to 51 of the start request, so the chunks that follow begin at
    // offset 44.
    u.write(0, request.data() + 8, kHeaderSize);
    s.update = std::move(u);
    s.updateNumber = number;
  }
  return r;
}

// Offsets count from the start of the file, header included. The offset is echoed from byte 3,
// followed by the progress so far.
Report sendChunk(VoiceState& s, const Report& request) {
  const std::uint32_t offset = proto::u32leAt(request, 2);
  Report r = reply(request, VoiceStatus::Success);
  proto::putU32le(r, 3, offset);
  if (!s.update) {
    r[2] = proto::byteOf(VoiceStatus::CommandRejected);
    return r;
  }
  OpenUpdate& u = *s.update;
  // Offsets inside the header are refused, so a chunk cannot overwrite what the start request
  // brought.
  if (offset < kHeaderSize || offset >= u.size) {
    r[2] = proto::byteOf(VoiceStatus::ParameterError);
  } else {
    u.write(offset, request.data() + 6, kUploadChunk);
  }
  // Sent after a refused offset too, where the count is unchanged. With 102 bytes received it
  // reads 102 - 44 = 58.
  proto::putU32le(r, 7, static_cast<std::uint32_t>(u.received - kHeaderSize));  // bytes after the header
  return r;
}

Report stopUpdate(VoiceState& s, const Report& request) {
  std::array<std::uint8_t, kNameSize> name{};
  std::copy_n(request.begin() + 8, kNameSize, name.begin());
  // With no update open there is nothing to describe, so the request's own number and size are
  // echoed.
  if (!s.update) return fileReply(request, VoiceStatus::CommandRejected, request[2], proto::u32leAt(request, 4), name);
  OpenUpdate u = std::move(*s.update);
  // Moving from an optional leaves it engaged; without the reset every later start would answer
  // UpdatingVoiceData.
  s.update.reset();
  // A file with every byte is kept under the name given; an incomplete one is dropped (the stop
  // then closes an abandoned update).
  if (u.complete()) s.voices[s.updateNumber] = {std::move(u.data), name};
  return fileReply(request, VoiceStatus::Success, s.updateNumber, u.size, name);
}

// Serves both the query and the opening of a download. For an empty slot the query succeeds with
// size 0 and a name of 0xFF bytes, while opening answers IndexNotFound. A failed opening leaves an
// earlier download open.
Report voiceInfo(VoiceState& s, const Report& request, bool openRead) {
  const int number = request[2];
  std::array<std::uint8_t, kNameSize> none;
  none.fill(0xFF);
  if (number > kMaxVoiceIndex) return fileReply(request, VoiceStatus::IndexNotFound, number, 0, none);
  const auto it = s.voices.find(number);
  if (it == s.voices.end()) {
    return fileReply(request, openRead ? VoiceStatus::IndexNotFound : VoiceStatus::Success, number, 0, none);
  }
  if (openRead) s.reading = number;
  return fileReply(request, VoiceStatus::Success, number, static_cast<std::uint32_t>(it->second.data.size()),
                   it->second.name);
}

Report readChunk(VoiceState& s, const Report& request) {
  const std::uint32_t offset = proto::u32leAt(request, 2);
  Report r = reply(request, VoiceStatus::Success);
  // The offset sits at byte 4 here, not byte 3 as in sendChunk, because byte 3 holds the voice
  // number.
  proto::putU32le(r, 4, offset);
  if (!s.reading) {
    r[2] = proto::byteOf(VoiceStatus::CommandRejected);
    return r;
  }
  r[3] = static_cast<std::uint8_t>(*s.reading);
  // Looked up again for each chunk, because deleting voices does not end the download and the
  // voice may be gone.
  const auto it = s.voices.find(*s.reading);
  if (it == s.voices.end() || offset >= it->second.data.size()) {
    r[2] = proto::byteOf(VoiceStatus::ParameterError);
    return r;
  }
  const Bytes& data = it->second.data;
  // The last chunk is shorter and zeros follow it: of 32,044 bytes, offset 32,032 yields 12. The
  // host needs the size from voiceInfo to know where to cut.
  const std::size_t n = std::min<std::size_t>(kDownloadChunk, data.size() - offset);
  std::copy_n(data.begin() + offset, n, r.begin() + 8);
  return r;
}

// Drives the stream buffer. Only a direct transmission takes its status from the buffer, and the
// sound bytes themselves are not passed on.
Report stream(VoiceState& s, const Report& request) {
  using proto::VoiceStreamControl;
  Report r = reply(request, VoiceStatus::Success);
  r[3] = request[3];
  switch (static_cast<VoiceStreamControl>(request[2])) {
    case VoiceStreamControl::Start:
      s.stream.start();
      break;
    case VoiceStreamControl::Stop:
      s.stream.stop();
      break;
    case VoiceStreamControl::TransmitDirect:
      r[2] = proto::byteOf(s.stream.receive());
      break;
    default:
      r[2] = proto::byteOf(VoiceStatus::CommandRejected);  // ADPCM and restarts are not supported
  }
  return r;
}

// Byte 2 selects the action: 0 stops, 1 plays the voice numbered in byte 3, 2 sets the volume from
// it. A refused request leaves playback and volume as they were.
Report play(VoiceState& s, const Report& request) {
  Report r = reply(request, VoiceStatus::Success);
  const int value = request[3];
  switch (request[2]) {
    case 0:
      s.playing.reset();
      break;
    case 1:
      if (s.voices.count(value) == 0) r[2] = proto::byteOf(VoiceStatus::IndexNotFound);
      else s.playing = value;
      break;
    case 2:
      if (value > kMaxVolume) r[2] = proto::byteOf(VoiceStatus::ParameterError);
      else s.volume = value;
      break;
    default:
      r[2] = proto::byteOf(VoiceStatus::ParameterError);
  }
  return r;
}

// Deleting voices leaves the key mappings alone, so a mapping may name a voice that is no longer
// stored.
Report space(VoiceState& s, const Report& request) {
  using proto::VoiceSpaceAction;
  Report r = reply(request, VoiceStatus::Success);
  const auto fail = [&r](VoiceStatus st) { r[2] = proto::byteOf(st); };
  switch (static_cast<VoiceSpaceAction>(request[2])) {
    case VoiceSpaceAction::DeleteAllVoice:
      s.voices.clear();
      break;
    case VoiceSpaceAction::DeleteAllKeyMapping:
      s.mappings.clear();
      break;
    // Later mappings move down one position, so a host deleting while it reads by position would
    // skip an entry.
    case VoiceSpaceAction::DeleteKeyMapping: {
      const std::uint16_t keyCode = proto::u16leAt(request, 4);
      const auto it = std::find_if(s.mappings.begin(), s.mappings.end(), [&](const auto& m) { return m.first == keyCode; });
      if (it == s.mappings.end()) fail(VoiceStatus::IndexNotFound);
      else s.mappings.erase(it);
      break;
    }
    case VoiceSpaceAction::DeleteVoiceByNumber:
      if (s.voices.erase(request[3]) == 0) fail(VoiceStatus::IndexNotFound);
      break;
    case VoiceSpaceAction::Defragment:
      break;  // the store never fragments
    default:
      fail(VoiceStatus::ParameterError);
  }
  return r;
}

Report writeMapping(VoiceState& s, const Report& request) {
  Report r = reply(request, VoiceStatus::Success);
  const std::uint16_t keyCode = proto::u16leAt(request, 2);
  const int volume = request[4];
  const int number = request[5];
  const auto it = std::find_if(s.mappings.begin(), s.mappings.end(), [&](const auto& m) { return m.first == keyCode; });
  // Whether the voice exists is not checked, so keys can be mapped before their sound is uploaded.
  if (keyCode == 0 || volume > kMaxVolume || number > kMaxVoiceIndex) {
    r[2] = proto::byteOf(VoiceStatus::ParameterError);
  } else if (it != s.mappings.end()) {
    it->second = {volume, number};
  } else if (s.mappings.size() >= static_cast<std::size_t>(kMaxKeyCount)) {
    r[2] = proto::byteOf(VoiceStatus::InsufficientSpace);
  } else {
    s.mappings.push_back({keyCode, {volume, number}});
  }
  return r;
}

Report readMapping(VoiceState& s, const Report& request) {
  Report r = reply(request, VoiceStatus::Success);
  const std::uint16_t keyCode = proto::u16leAt(request, 2);
  const auto it = std::find_if(s.mappings.begin(), s.mappings.end(), [&](const auto& m) { return m.first == keyCode; });
  if (it == s.mappings.end()) {
    r[2] = proto::byteOf(VoiceStatus::IndexNotFound);
  } else {
    // The keycode takes four bytes, 3 to 6, ahead of the voice number in byte 7. The volume is not
    // part of this reply; readMappingAt gives it.
    proto::putU32le(r, 3, keyCode);
    r[7] = static_cast<std::uint8_t>(it->second.second);
  }
  return r;
}

// Positions count from 0 in the order keys were first mapped. A host can walk them up to the count
// from params(), or until IndexNotFound. Here the keycode takes two bytes, 4 and 5.
Report readMappingAt(VoiceState& s, const Report& request) {
  Report r = reply(request, VoiceStatus::Success);
  const std::size_t position = proto::u16leAt(request, 2);
  if (position >= s.mappings.size()) {
    r[2] = proto::byteOf(VoiceStatus::IndexNotFound);
  } else {
    const auto& m = s.mappings[position];
    proto::putU16le(r, 4, m.first);
    r[6] = static_cast<std::uint8_t>(m.second.first);
    r[7] = static_cast<std::uint8_t>(m.second.second);
  }
  return r;
}

// Each known command gets exactly one reply. Others fall out of the switch to an empty list, so
// the host hears nothing.
std::vector<Report> answer(VoiceState& s, const Report& request) {
  using proto::VoiceCommand;
  switch (static_cast<VoiceCommand>(request[proto::kCommandByte])) {
    case VoiceCommand::GetVoiceParams: return {params(s, request)};
    case VoiceCommand::GetTrumpetListAndPosition: return {trumpets(request)};
    case VoiceCommand::StartVoiceUpdate: return {startUpdate(s, request)};
    case VoiceCommand::SendVoiceFile: return {sendChunk(s, request)};
    case VoiceCommand::StopVoiceUpdate: return {stopUpdate(s, request)};
    case VoiceCommand::ReadVoiceInfo: return {voiceInfo(s, request, false)};
    case VoiceCommand::StartReadVoiceFile: return {voiceInfo(s, request, true)};
    case VoiceCommand::ReadVoiceFile: return {readChunk(s, request)};
    case VoiceCommand::StopReadVoiceFile:
      // Succeeds even when no download is open.
      s.reading.reset();
      return {reply(request, VoiceStatus::Success)};
    case VoiceCommand::PlayVoiceRealTime: return {stream(s, request)};
    case VoiceCommand::PlayVoice: return {play(s, request)};
    case VoiceCommand::VoiceSpaceManagement: return {space(s, request)};
    case VoiceCommand::WriteKeyVoice: return {writeMapping(s, request)};
    case VoiceCommand::ReadKeyVoice: return {readMapping(s, request)};
    case VoiceCommand::ReadKeyVoiceByPosition: return {readMappingAt(s, request)};
  }
  return {};
}

}  // namespace

void installVoiceFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>&) {
  // Without a handler the group goes unanswered, as on a model that lacks voice playback.
  if ((keyboard.model().features.extendedFunctions & feature::kVoicePlayback) == 0) return;
  // Held by shared_ptr because handleWrite and groupHandler copy the handler, and all copies must
  // work on one store. It belongs to the keyboard's handler, so voices and mappings outlast an
  // unplug.
  auto state = std::make_shared<VoiceState>();
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Voice),
                           [state](VirtualKeyboard&, const Report& request) { return answer(*state, request); });
}

}  // namespace quorvex::sim
