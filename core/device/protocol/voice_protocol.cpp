/*
 * Turns voice commands into output reports and the keyboard's replies into structs, keeping no
 * state between calls. A request starts with the group and sub-command bytes, gets its fields
 * appended at fixed places, and goes through buildReport, which also supplies the rule for
 * matching the reply. Where a reply carries a request field at another position, the builder
 * adjusts that rule with moved(). The decoders read fixed offsets and, where the reply has a
 * status byte, attach its text. File names are cut on the way out and repaired on the way in, so
 * both directions respect UTF-8 boundaries.
 */
#include "device/protocol/voice_protocol.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "util/errors.h"

namespace quorvex::proto {

namespace {

constexpr std::uint8_t kGroup = byteOf(CommandGroup::Voice);
// Fills the byte after the number in the update commands, and the number's own place when
// voiceSpaceManagement sends none.
constexpr std::uint8_t kNoNumber = 0xFF;
constexpr std::uint32_t kNoKeyCode = 0xFFFF;
constexpr std::uint8_t kNameAbsentByte = 0xFF;

// Field offsets.
constexpr std::size_t kStatusAt = 2;
// chunkData reads its four-byte offset from this position too, since that reply has no number.
constexpr std::size_t kNumberAt = 3;     // file replies
constexpr std::size_t kSizeAt = 4;       // file requests and replies
constexpr std::size_t kHeaderAt = 8;     // startVoiceUpdate
constexpr std::size_t kNameAt = 8;       // stopVoiceUpdate, file replies
constexpr std::size_t kChunkAt = 6;      // sendVoiceFile
constexpr std::size_t kReceivedAt = 7;   // sendVoiceFile reply
constexpr std::size_t kDataOffsetAt = 4; // readVoiceFile reply
constexpr std::size_t kDataAt = 8;       // readVoiceFile reply
constexpr std::size_t kStreamAt = 4;     // playVoiceRealTime

Bytes head(VoiceCommand command) { return {kGroup, byteOf(command)}; }

void put(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
hid::OutReport finish(const Bytes& bytes) { return buildReport(ByteView(bytes)); }

// Only the low byte is printed, so 7 gives "0x07" and -1 gives "0xff". The text takes 19 bytes in
// UTF-8 plus the terminator, well inside the buffer.
std::string unknownStatus(int status) {
  char text[40];
  std::snprintf(text, sizeof text, "未知状态 (0x%02x)", status & 0xFF);
  return text;
}

// The texts both groups share; null for the codes whose text differs or that only voice knows.
const char* sharedStatusText(int status) {
  // A null result sends the caller on to its own switch, so a code whose meaning differs between
  // the groups, such as 1 or 254, must stay out of this table.
  switch (status) {
    case 0: return "成功";
    case 2: return "实时播放中";
    case 3: return "数据buf快满，放缓传输";
    case 4: return "数据buf快空，加快传输";
    case 5: return "数据buf已满，当前数据无法写入";
    case 255: return "外设故障，无法进行数据传输";
    case 253: return "参数错误";
    case 252: return "数据校验错误";
    case 251: return "指令被拒绝";
    default: return nullptr;
  }
}

// Length of the valid UTF-8 character at the start of `s`, 0 when it is not one.
std::size_t utf8CharLength(std::string_view s) {
  // Reads the first byte unchecked, so `s` must not be empty; the loop in decodeVoiceFileName
  // ensures that.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  unsigned min = 0;
  if (b0 < 0x80) return 1;
  // C0 and C1 could only begin overlong forms and F5 upwards would exceed U+10FFFF, so both ranges
  // are left out. A continuation byte in first place also ends in 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) len = 2, min = 0x80;
  else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3, min = 0x800;
  else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, min = 0x10000;
  else return 0;
  // A character cut off by the end of the field counts as invalid, which also keeps the loop below
  // within bounds.
  if (s.size() < len) return 0;
  // The shift leaves just the payload bits of the first byte: mask 0x1F for two bytes, 0x0F for
  // three, 0x07 for four.
  unsigned cp = b0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Well-formed bytes can still encode a forbidden value: E0 80 80 decodes to 0, below the
  // three-byte minimum; ED A0 80 gives the surrogate U+D800; F4 90 80 80 gives 0x110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string voiceStatusText(int status) {
  if (const char* t = sharedStatusText(status)) return t;
  switch (status) {
    case 1: return "更新语音数据中";
    case 254: return "无法找到对应的索引";
    case 250: return "空间不足";
    case 249: return "空间整理";
    default: return unknownStatus(status);
  }
}

std::string hapticStatusText(int status) {
  // Codes 249 and 250 have a text only in voiceStatusText; here they fall through to the unknown
  // text, 250 as "0xfa".
  if (const char* t = sharedStatusText(status)) return t;
  switch (status) {
    case 1: return "更新波形数据中";
    case 254: return "无法找到对应的触感电机";
    default: return unknownStatus(status);
  }
}

std::string voiceFileName(std::string_view name) {
  if (name.size() <= kVoiceNameSize) return std::string(name);
  // The name is longer than 36 bytes here, so name[cut] exists. With "a" followed by twelve
  // three-byte characters (37 bytes), byte 36 is the last byte of the twelfth; the cut moves back
  // to 34 and that character is dropped whole.
  std::size_t cut = kVoiceNameSize;
  // Back off over continuation bytes so that the cut falls before a character's first byte.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

std::string decodeVoiceFileName(ByteView field) {
  const std::size_t n = std::min(field.size(), kVoiceNameSize);
  const auto bytes = field.first(n);
  // The no-name test needs the full width. A shorter field of 255s is decoded like other bytes and
  // yields one U+FFFD per byte.
  if (n == kVoiceNameSize && std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == kNameAbsentByte; })) {
    return {};
  }
  // Only the padding at the end goes; a zero between other bytes stays, as utf8CharLength accepts
  // it as a one-byte character.
  std::size_t end = n;
  while (end > 0 && bytes[end - 1] == 0) --end;
  const std::string raw(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  std::string out;
  // `rest` is a view into `raw`, so `raw` must stay unchanged until the loop ends.
  std::string_view rest(raw);
  while (!rest.empty()) {
    const std::size_t len = utf8CharLength(rest);
    if (len == 0) {
      // Decoding resumes at the very next byte, so a three-byte character cut to two bytes gives
      // two replacement marks. Each mark takes three bytes, so the result can be longer than the
      // 36-byte field.
      out += "\xEF\xBF\xBD";
      rest.remove_prefix(1);
    } else {
      out.append(rest.substr(0, len));
      rest.remove_prefix(len);
    }
  }
  return out;
}

namespace voiceProtocol {

hid::OutReport getVoiceParams() { return finish(head(VoiceCommand::GetVoiceParams)); }
hid::OutReport getTrumpetListAndPosition() { return finish(head(VoiceCommand::GetTrumpetListAndPosition)); }

hid::OutReport startVoiceUpdate(int number, std::uint32_t size, ByteView header) {
  Bytes b = head(VoiceCommand::StartVoiceUpdate);
  b.push_back(static_cast<std::uint8_t>(number));
  b.push_back(kNoNumber);
  appendU32le(b, size);
  // The array starts as zeros and is sent whole, so a header of 10 bytes goes out followed by 34
  // zeros and the field keeps its width.
  std::array<std::uint8_t, kWavHeaderSize> h{};
  std::copy_n(header.begin(), std::min(header.size(), kWavHeaderSize), h.begin());
  put(b, h);
  return finish(b);
}

hid::OutReport sendVoiceFile(std::uint32_t offset, ByteView bytes) {
  // Command and offset take 6 bytes, so 58 more fill a 64-byte report exactly. The caller has to
  // split the file; nothing is truncated here.
  if (bytes.size() > kVoiceUploadChunk) {
    throw DeviceError("A voice file chunk holds at most 58 bytes, not " + std::to_string(bytes.size()));
  }
  Bytes b = head(VoiceCommand::SendVoiceFile);
  appendU32le(b, offset);
  put(b, bytes);
  const hid::OutReport out = finish(b);
  // The reply has its status in byte 2, where the request has the low byte of the offset, so the
  // offset is expected in bytes 3 to 6.
  return {out.bytes, hid::ReplyMatch(out.match).moved(out.bytes, 2, 3, 4)};  // the offset, one byte later
}

hid::OutReport stopVoiceUpdate(int number, std::uint32_t size, std::string_view fileName) {
  Bytes b = head(VoiceCommand::StopVoiceUpdate);
  b.push_back(static_cast<std::uint8_t>(number));
  b.push_back(kNoNumber);
  appendU32le(b, size);
  const std::string name = voiceFileName(fileName);
  b.insert(b.end(), name.begin(), name.end());  // zero-filled up to 36 bytes by the report
  return finish(b);
}

hid::OutReport readVoiceInfo(int number) {
  // In the reply the status takes byte 2 and the number follows in byte 3, hence the one-byte move
  // of the echo; startReadVoiceFile has the same layout.
  const Report r = buildReport({kGroup, byteOf(VoiceCommand::ReadVoiceInfo), number});
  return {r, hid::ReplyMatch::echoOf(r).moved(r, 2, 3, 1)};
}

hid::OutReport startReadVoiceFile(int number) {
  const Report r = buildReport({kGroup, byteOf(VoiceCommand::StartReadVoiceFile), number});
  return {r, hid::ReplyMatch::echoOf(r).moved(r, 2, 3, 1)};
}

hid::OutReport readVoiceFile(std::uint32_t offset) {
  Bytes b = head(VoiceCommand::ReadVoiceFile);
  appendU32le(b, offset);
  const hid::OutReport out = finish(b);
  // Status and voice number both come before the offset in this reply, so it sits in bytes 4 to 7
  // instead of 2 to 5.
  return {out.bytes, hid::ReplyMatch(out.match).moved(out.bytes, 2, 4, 4)};  // the offset, two bytes later
}

hid::OutReport stopReadVoiceFile() { return finish(head(VoiceCommand::StopReadVoiceFile)); }

hid::OutReport playVoiceRealTime(int control, int index, ByteView bytes) {
  // Four bytes come before the sound data, so 60 is what remains of 64.
  if (bytes.size() > kVoiceStreamChunk) {
    throw DeviceError("A sound stream piece holds at most 60 bytes, not " + std::to_string(bytes.size()));
  }
  Bytes b = head(VoiceCommand::PlayVoiceRealTime);
  b.push_back(static_cast<std::uint8_t>(control));
  b.push_back(static_cast<std::uint8_t>(index));
  put(b, bytes);
  return finish(b);
}

hid::OutReport playVoice(int control, int value) {
  return buildReport({kGroup, byteOf(VoiceCommand::PlayVoice), control, value});
}

hid::OutReport voiceSpaceManagement(int action, int number, std::uint32_t keyCode) {
  Bytes b = head(VoiceCommand::VoiceSpaceManagement);
  b.push_back(static_cast<std::uint8_t>(action));
  // An argument the action does not use is replaced by 255s, whatever the caller passed. Deleting
  // by number sends the number and ff ff, deleting a key mapping sends ff and the key code, and
  // other actions send ff ff ff.
  b.push_back(action == static_cast<int>(VoiceSpaceAction::DeleteVoiceByNumber) ? static_cast<std::uint8_t>(number)
                                                                                 : kNoNumber);
  appendU16le(b, action == static_cast<int>(VoiceSpaceAction::DeleteKeyMapping) ? keyCode : kNoKeyCode);
  return finish(b);
}

hid::OutReport writeKeyVoice(std::uint32_t keyCode, int volume, int voiceNumber) {
  Bytes b = head(VoiceCommand::WriteKeyVoice);
  appendU16le(b, keyCode);
  b.push_back(static_cast<std::uint8_t>(volume));
  b.push_back(static_cast<std::uint8_t>(voiceNumber));
  return finish(b);
}

hid::OutReport readKeyVoice(std::uint32_t keyCode) {
  Bytes b = head(VoiceCommand::ReadKeyVoice);
  appendU16le(b, keyCode);
  return finish(b);
}

hid::OutReport readKeyVoiceByPosition(int position) {
  Bytes b = head(VoiceCommand::ReadKeyVoiceByPosition);
  appendU16le(b, static_cast<std::uint32_t>(position));
  return finish(b);
}

VoiceParams voiceParamsData(ByteView r) {
  // The values fill VoiceParams by position, so their order must follow the struct's. This reply
  // has no status; its data begins at byte 2.
  return {at(r, 2), at(r, 3), u16leAt(r, 4), u16leAt(r, 6), u16leAt(r, 8), at(r, 10), at(r, 11)};
}

TrumpetList trumpetListData(ByteView r) { return {u16leAt(r, 2), u16leAt(r, 4), u16leAt(r, 6), u16leAt(r, 8)}; }

VoiceStatusReply statusData(ByteView r) { return {at(r, kStatusAt), voiceStatusText(at(r, kStatusAt))}; }

VoiceFileReply fileData(ByteView r) {
  // The name is gathered into an array of exactly 36 bytes, the width decodeVoiceFileName needs to
  // recognise an absent name.
  const std::array<std::uint8_t, kVoiceNameSize> name = [&] {
    std::array<std::uint8_t, kVoiceNameSize> n{};
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = at(r, kNameAt + i);
    return n;
  }();
  return {at(r, kStatusAt), voiceStatusText(at(r, kStatusAt)), at(r, kNumberAt), u32leAt(r, kSizeAt),
          decodeVoiceFileName(name)};
}

VoiceChunkReply chunkData(ByteView r) {
  return {at(r, kStatusAt), voiceStatusText(at(r, kStatusAt)), u32leAt(r, kNumberAt), u32leAt(r, kReceivedAt)};
}

VoiceDataReply readFileData(ByteView r) {
  VoiceDataReply out{at(r, kStatusAt), voiceStatusText(at(r, kStatusAt)), at(r, kNumberAt), u32leAt(r, kDataOffsetAt), {}};
  // The sizes are unsigned, so without this test a reply shorter than 8 bytes would wrap the
  // subtraction and copy past its end. Such a reply leaves `data` empty and complete() false.
  if (r.size() > kDataAt) {
    // A 64-byte reply gives 56 bytes, a 60-byte one 52. The file's size is not known here, so
    // padding after the last real byte is kept and the caller must trim it.
    const std::size_t n = std::min(kVoiceDownloadChunk, r.size() - kDataAt);
    out.data.assign(r.begin() + kDataAt, r.begin() + static_cast<std::ptrdiff_t>(kDataAt + n));
  }
  return out;
}

VoiceStreamReply streamData(ByteView r) { return {at(r, kStatusAt), voiceStatusText(at(r, kStatusAt)), at(r, 3)}; }

KeyVoiceReply keyVoiceData(ByteView r) {
  // The key code fills bytes 3 to 6, which puts the voice number in byte 7. Volume is a fixed 0
  // because this reply does not carry it, so it must not be read as a setting.
  return {at(r, kStatusAt), voiceStatusText(at(r, kStatusAt)), u32leAt(r, 3), 0, at(r, 7)};
}

KeyVoiceReply keyVoiceByPositionData(ByteView r) {
  // Byte 3 is skipped; the key code has two bytes here, and volume takes byte 6.
  return {at(r, kStatusAt), voiceStatusText(at(r, kStatusAt)), static_cast<std::uint32_t>(u16leAt(r, 4)), at(r, 6),
          at(r, 7)};
}

}  // namespace voiceProtocol

}  // namespace quorvex::proto
