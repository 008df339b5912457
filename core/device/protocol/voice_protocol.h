#pragma once
// Voice group (14): key sounds. Multi-byte fields little-endian; every reply echoes 14 and the
// sub-command, most carry a status in byte 2.
//   getVoiceParams            14 1                                   ^ 14 1 trumpets depth rate(2) maxKeys(2) keyVoices(2) maxIndex playDepth
//   getTrumpetListAndPosition 14 2                                   ^ 14 2 row1(2) col1(2) row2(2) col2(2)
//   startVoiceUpdate          14 3 <n> ff size(4) header[44]         ^ 14 3 st <n> size(4)
//   sendVoiceFile             14 4 offset(4) bytes[<=58]             ^ 14 4 st offset(4) received(4)
//   stopVoiceUpdate           14 5 <n> ff size(4) name[36]           ^ 14 5 st <n> size(4) name[36]
//   readVoiceInfo             14 6 <n>                               ^ 14 6 st <n> size(4) name[36]
//   startReadVoiceFile        14 7 <n>                               ^ 14 7 st <n> size(4) name[36]
//   readVoiceFile             14 8 offset(4)                         ^ 14 8 st <n> offset(4) bytes[56]
//   stopReadVoiceFile         14 9                                   ^ 14 9 st
//   playVoiceRealTime         14 10 control index bytes[<=60]        ^ 14 10 st index
//   playVoice                 14 11 control volume|number            ^ 14 11 st
//   voiceSpaceManagement      14 12 action <n>|ff keycode(2)|ffff    ^ 14 12 st
//   writeKeyVoice             14 13 keycode(2) volume <n>            ^ 14 13 st
//   readKeyVoice              14 14 keycode(2)                       ^ 14 14 st keycode(4) <n>
//   readKeyVoiceByPosition    14 15 position(2)                      ^ 14 15 st - keycode(2) volume <n>
// A name field of 36 bytes all 255 stands for no name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

inline constexpr std::size_t kWavHeaderSize = 44;
inline constexpr std::size_t kVoiceUploadChunk = 58;
inline constexpr std::size_t kVoiceDownloadChunk = 56;
inline constexpr std::size_t kVoiceStreamChunk = 60;
inline constexpr std::size_t kVoiceNameSize = 36;

// Control byte of playVoice.
enum class VoicePlayControl : int { Stop = 0, Start = 1, Volume = 2 };

// The texts of the status byte the voice and haptic groups share; a code without a text gives
// "未知状态 (0x" + two lower-case hex digits + ")".
std::string voiceStatusText(int status);
std::string hapticStatusText(int status);

// `name` cut to at most 36 bytes without splitting a UTF-8 character.
std::string voiceFileName(std::string_view name);
// A 36-byte name field: empty when every byte is 255, else the bytes less trailing zeros, with
// any byte that is not part of a valid UTF-8 character replaced by U+FFFD (a result that is
// always safe to carry as JSON text).
std::string decodeVoiceFileName(ByteView field);

struct VoiceParams {
  int trumpetCount = 0;
  int samplingDepth = 0;
  int samplingRate = 0;
  int maxKeyCount = 0;
  int currentKeyVoiceCount = 0;
  int maxVoiceIndex = 0;
  int playDepth = 0;
  bool operator==(const VoiceParams&) const = default;
};

struct TrumpetList {
  int row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  bool operator==(const TrumpetList&) const = default;
};

// A reply whose only field is its status.
struct VoiceStatusReply {
  int status = 0;
  std::string statusText;
};

// Replies to startVoiceUpdate (no name), stopVoiceUpdate, readVoiceInfo and startReadVoiceFile.
struct VoiceFileReply {
  int status = 0;
  std::string statusText;
  int number = 0;
  std::uint32_t size = 0;
  std::string fileName;
};

struct VoiceChunkReply {
  int status = 0;
  std::string statusText;
  std::uint32_t offset = 0;
  std::uint32_t received = 0;  // bytes the keyboard holds so far
};

struct VoiceDataReply {
  int status = 0;
  std::string statusText;
  int number = 0;
  std::uint32_t offset = 0;
  Bytes data;  // the 56 bytes of the reply (fewer only for a short reply)
  // Complete: it carries data and its status is 0.
  bool complete() const { return status == 0 && !data.empty(); }
};

struct VoiceStreamReply {
  int status = 0;
  std::string statusText;
  int index = 0;
};

// readKeyVoice (keycode 32-bit, volume not carried) and readKeyVoiceByPosition.
struct KeyVoiceReply {
  int status = 0;
  std::string statusText;
  std::uint32_t keyCode = 0;
  int volume = 0;
  int voiceNumber = 0;
};

namespace voiceProtocol {

hid::OutReport getVoiceParams();
hid::OutReport getTrumpetListAndPosition();
// `header`: the file's first 44 bytes (zeros where it is shorter; more are ignored).
hid::OutReport startVoiceUpdate(int number, std::uint32_t size, ByteView header);
// Throws DeviceError for more than 58 bytes.
hid::OutReport sendVoiceFile(std::uint32_t offset, ByteView bytes);
hid::OutReport stopVoiceUpdate(int number, std::uint32_t size, std::string_view fileName);
hid::OutReport readVoiceInfo(int number);
hid::OutReport startReadVoiceFile(int number);
hid::OutReport readVoiceFile(std::uint32_t offset);
hid::OutReport stopReadVoiceFile();
// Throws DeviceError for more than 60 bytes.
hid::OutReport playVoiceRealTime(int control, int index, ByteView bytes);
// `value`: the volume for Volume, else the voice number.
hid::OutReport playVoice(int control, int value);
// `number` goes out only for DeleteVoiceByNumber, `keyCode` only for DeleteKeyMapping.
hid::OutReport voiceSpaceManagement(int action, int number, std::uint32_t keyCode);
hid::OutReport writeKeyVoice(std::uint32_t keyCode, int volume, int voiceNumber);
hid::OutReport readKeyVoice(std::uint32_t keyCode);
hid::OutReport readKeyVoiceByPosition(int position);

VoiceParams voiceParamsData(ByteView reply);
TrumpetList trumpetListData(ByteView reply);
VoiceStatusReply statusData(ByteView reply);
VoiceFileReply fileData(ByteView reply);  // the name field decoded when the reply carries one
VoiceChunkReply chunkData(ByteView reply);
VoiceDataReply readFileData(ByteView reply);
VoiceStreamReply streamData(ByteView reply);
KeyVoiceReply keyVoiceData(ByteView reply);
KeyVoiceReply keyVoiceByPositionData(ByteView reply);

}  // namespace voiceProtocol

}  // namespace quorvex::proto
