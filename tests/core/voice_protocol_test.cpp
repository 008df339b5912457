// Voice group (14): request bytes, reply decoding, status texts and the name field.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "expect_report.h"
#include <nlohmann/json.hpp>
#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "device/protocol/voice_protocol.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::expectReport;
using quorvex::testing::reportWithTail;
namespace vp = voiceProtocol;

// Compares each builder's bytes with a report written out by hand, group 14 first and the
// sub-command second. Numbers wider than a byte go out lowest byte first: the size 0x012345
// becomes 0x45, 0x23, 0x01, 0, and key 0x0104 becomes 4, 1.
TEST(VoiceRequests, CarryTheirFieldsLowestByteFirst) {
  Bytes header(44);
  // The bytes run from 1 to 44, so a copy that starts at the wrong place or swaps bytes differs
  // from the expected report. A constant fill would hide that.
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = static_cast<std::uint8_t>(i + 1);
  // The data lengths are the full ones: 58 bytes placed from byte 6 and 60 bytes from byte 4 both
  // end at byte 63.
  const Bytes chunk(58, 0xAB);
  const Bytes piece(60, 0x11);
  const std::string name = "click";
  const Bytes nameBytes(name.begin(), name.end());
  struct Case {
    const char* name;
    hid::OutReport actual;
    Report expected;
  };
  // The three voiceSpaceManagement rows show that the operation decides which argument counts, and
  // the others go out as 255. Operation 3 ignores voice 9 and sends key 4, 0; operation 4 sends
  // voice 7 and blanks the key 0x0004; operation 1 blanks both.
  const Case cases[] = {
      {"getVoiceParams", vp::getVoiceParams(), buildReport({14, 1})},
      {"getTrumpetListAndPosition", vp::getTrumpetListAndPosition(), buildReport({14, 2})},
      {"startVoiceUpdate", vp::startVoiceUpdate(3, 0x012345, header),
       reportWithTail({14, 3, 3, 255, 0x45, 0x23, 0x01, 0}, 8, header)},
      {"sendVoiceFile", vp::sendVoiceFile(102, chunk), reportWithTail({14, 4, 102, 0, 0, 0}, 6, chunk)},
      {"stopVoiceUpdate", vp::stopVoiceUpdate(3, 160, name), reportWithTail({14, 5, 3, 255, 160, 0, 0, 0}, 8, nameBytes)},
      {"readVoiceInfo", vp::readVoiceInfo(9), buildReport({14, 6, 9})},
      {"startReadVoiceFile", vp::startReadVoiceFile(9), buildReport({14, 7, 9})},
      {"readVoiceFile", vp::readVoiceFile(0x10203), buildReport({14, 8, 3, 2, 1, 0})},
      {"stopReadVoiceFile", vp::stopReadVoiceFile(), buildReport({14, 9})},
      {"playVoiceRealTime transmit", vp::playVoiceRealTime(2, 5, piece), reportWithTail({14, 10, 2, 5}, 4, piece)},
      {"playVoiceRealTime start without data", vp::playVoiceRealTime(1, 5, {}), buildReport({14, 10, 1, 5})},
      {"playVoice volume 80", vp::playVoice(2, 80), buildReport({14, 11, 2, 80})},
      {"playVoice start voice 3", vp::playVoice(1, 3), buildReport({14, 11, 1, 3})},
      {"DeleteKeyMapping 0x0004", vp::voiceSpaceManagement(3, 9, 0x0004), buildReport({14, 12, 3, 255, 4, 0})},
      {"DeleteVoiceByNumber 7", vp::voiceSpaceManagement(4, 7, 0x0004), buildReport({14, 12, 4, 7, 255, 255})},
      {"DeleteAllVoice", vp::voiceSpaceManagement(1, 7, 0x0004), buildReport({14, 12, 1, 255, 255, 255})},
      {"writeKeyVoice", vp::writeKeyVoice(0x0104, 75, 6), buildReport({14, 13, 4, 1, 75, 6})},
      {"readKeyVoice", vp::readKeyVoice(0x0104), buildReport({14, 14, 4, 1})},
      {"readKeyVoiceByPosition", vp::readKeyVoiceByPosition(258), buildReport({14, 15, 2, 1})},
  };
  // These replies repeat the request's number or offset one or two bytes later (below).
  const std::set<std::string> moved = {"sendVoiceFile", "readVoiceInfo", "startReadVoiceFile", "readVoiceFile"};
  for (const auto& c : cases) {
    expectReport(c.actual, c.expected, c.name);
    // The four names in the set are skipped because their replies hold the number or offset at
    // another position than the request, so the request's own bytes are no model of a reply. The
    // next test gives them hand-written replies.
    if (moved.contains(c.name)) continue;
    EXPECT_TRUE(c.actual.match.accepts(c.expected)) << c.name << ": the echo of group and sub-command is its reply";
  }
}

// Each request gets two replies that differ just in the repeated number or offset. For
// sendVoiceFile the offset stands in bytes 3 to 6, and the foreign one is 44 = 102 - 58, the chunk
// before. For readVoiceFile it stands in bytes 4 to 7, and 0xCB, 1, 1, 0 is 0x101CB = 0x10203 -
// 56, the piece before. A late reply to the previous piece must therefore not count as the answer
// to this one.
TEST(VoiceRequests, AcceptOnlyRepliesRepeatingTheirNumberOrOffset) {
  const struct {
    const char* name;
    hid::OutReport request;
    Report own;
    Report other;
  } cases[] = {
      {"sendVoiceFile", vp::sendVoiceFile(102, Bytes(58, 1)), buildReport({14, 4, 0, 102, 0, 0, 0, 58}),
       buildReport({14, 4, 0, 44, 0, 0, 0, 58})},
      {"readVoiceFile", vp::readVoiceFile(0x10203), buildReport({14, 8, 0, 2, 3, 2, 1, 0, 9}),
       buildReport({14, 8, 0, 2, 0xCB, 1, 1, 0, 9})},
      {"readVoiceInfo", vp::readVoiceInfo(9), buildReport({14, 6, 0, 9}), buildReport({14, 6, 0, 8})},
      {"startReadVoiceFile", vp::startReadVoiceFile(9), buildReport({14, 7, 0, 9}), buildReport({14, 7, 0, 10})},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.request.match.accepts(c.own)) << c.name;
    EXPECT_FALSE(c.request.match.accepts(c.other)) << c.name << ": a reply for another place";
  }
}

TEST(VoiceRequests, ShortHeaderIsZeroFilledAndOversizedPiecesAreRefused) {
  const Bytes shortHeader{1, 2, 3};
  // The size argument 3 goes into bytes 4 to 7 and the header starts at byte 8, so the three given
  // bytes fill bytes 8 to 10.
  expectReport(vp::startVoiceUpdate(0, 3, shortHeader), buildReport({14, 3, 0, 255, 3, 0, 0, 0, 1, 2, 3}), "short");
  // One byte over the limit is enough: 59 against 58 here, 61 against 60 below. The builders throw
  // instead of cutting the data, which would lose sound bytes unnoticed.
  EXPECT_THROW(vp::sendVoiceFile(44, Bytes(59)), DeviceError);
  EXPECT_THROW(vp::playVoiceRealTime(2, 0, Bytes(61)), DeviceError);
}

// The limit counts bytes, not characters, and a cut moves back to the start of a character. "a"
// plus twelve three-byte characters is 37 bytes; stopping at 36 would leave two bytes of the last
// one, so 1 + 33 = 34 bytes are kept.
TEST(VoiceFileName, IsCutTo36BytesWithoutSplittingACharacter) {
  struct Case {
    std::string name;
    std::string stored;
  };
  const std::string forty(40, 'a');
  // "声" is three bytes: 12 of them fill 36 bytes exactly, a leading "a" pushes the 12th out.
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "声";
  const Case cases[] = {
      {forty, std::string(36, 'a')},
      {twelve, twelve},
      {"a" + twelve, "a" + twelve.substr(0, 33)},
      {"short.wav", "short.wav"},
  };
  for (const auto& c : cases) {
    // The name is checked twice: as the cut text itself, and read back from the 36-byte field at
    // byte 8 of a stopVoiceUpdate report. The second check also shows that the unused rest of the
    // field adds nothing to a shorter name.
    EXPECT_EQ(voiceFileName(c.name), c.stored) << c.name;
    const auto report = vp::stopVoiceUpdate(1, 100, c.name);
    EXPECT_EQ(decodeVoiceFileName(ByteView(report.bytes).subspan(8, 36)), c.stored) << c.name;
  }
}

TEST(VoiceFileName, AllOnesMeanNoNameAndTrailingZerosAreDropped) {
  // A field full of 0xFF and a field full of zeros both decode to an empty name, so a caller can't
  // tell the two apart from the text.
  Bytes field(36, 0xFF);
  EXPECT_EQ(decodeVoiceFileName(field), "");
  field.assign(36, 0);
  EXPECT_EQ(decodeVoiceFileName(field), "");
  const std::string name = "beep.wav";
  // Eight bytes are overwritten and the other 28 stay zero, which must not end up in the decoded
  // string.
  std::copy(name.begin(), name.end(), field.begin());
  EXPECT_EQ(decodeVoiceFileName(field), "beep.wav");
  // A field that is not valid UTF-8 still decodes to text that can travel as JSON.
  field[0] = 0xE5;
  // 0xE5 0xA3 opens a three-byte UTF-8 character, but the next byte is the first "e" left from
  // "beep.wav", which can't continue it.
  field[1] = 0xA3;
  const std::string decoded = decodeVoiceFileName(field);
  // These three bytes are U+FFFD, the replacement character, in UTF-8.
  EXPECT_EQ(decoded.substr(0, 3), "\xEF\xBF\xBD");
  // With its default settings dump() throws on invalid UTF-8, so getting through proves that the
  // whole decoded string is valid, not just its start.
  EXPECT_NO_THROW((void)nlohmann::json(decoded).dump());
}

TEST(VoiceReplies, DecodeTheirFields) {
  // Two-byte fields are read lowest byte first: 0x80, 0x3E is 0x3E80 = 16000. In the trumpet list
  // below, 2, 1 is 258.
  const VoiceParams params = vp::voiceParamsData(buildReport({14, 1, 1, 16, 0x80, 0x3E, 128, 0, 3, 0, 15, 16}));
  EXPECT_EQ(params, (VoiceParams{1, 16, 16000, 128, 3, 15, 16}));
  EXPECT_EQ(vp::trumpetListData(buildReport({14, 2, 1, 0, 2, 1, 3, 0, 4, 0})), (TrumpetList{1, 258, 3, 4}));

  const std::string name = "beep";
  // Byte 2 is the status, byte 3 the number, bytes 4 to 7 the size (0x2710 = 10000), and the name
  // starts at byte 8.
  Report file = reportWithTail({14, 6, 0, 7, 0x10, 0x27, 0, 0}, 8, Bytes(name.begin(), name.end()));
  const VoiceFileReply info = vp::fileData(file);
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.statusText, "成功");
  EXPECT_EQ(info.number, 7);
  EXPECT_EQ(info.size, 10000u);
  EXPECT_EQ(info.fileName, "beep");

  // The offset is read from byte 3 and the received count from byte 7, each over four bytes.
  const VoiceChunkReply chunk = vp::chunkData(buildReport({14, 4, 0, 102, 0, 0, 0, 116, 0, 0, 0}));
  EXPECT_EQ(chunk.offset, 102u);
  EXPECT_EQ(chunk.received, 116u);

  const Report data = reportWithTail({14, 8, 0, 2, 56, 0, 0, 0}, 8, Bytes(56, 0x5A));
  const VoiceDataReply read = vp::readFileData(data);
  EXPECT_EQ(read.number, 2);
  EXPECT_EQ(read.offset, 56u);
  EXPECT_EQ(read.data, Bytes(56, 0x5A));
  // A reply with status 0 and its data counts as complete; one with status 254 does not, and it is
  // decoded without throwing.
  EXPECT_TRUE(read.complete());
  EXPECT_FALSE(vp::readFileData(buildReport({14, 8, 254})).complete());

  // The two replies keep the key at different places, from byte 3 here and from byte 4 when asked
  // by position, while the voice number is in byte 7 of both.
  const KeyVoiceReply byKey = vp::keyVoiceData(buildReport({14, 14, 0, 4, 1, 0, 0, 9}));
  EXPECT_EQ(byKey.keyCode, 0x104u);
  EXPECT_EQ(byKey.voiceNumber, 9);
  const KeyVoiceReply byPosition = vp::keyVoiceByPositionData(buildReport({14, 15, 0, 0, 4, 1, 75, 9}));
  EXPECT_EQ(byPosition.keyCode, 0x104u);
  EXPECT_EQ(byPosition.volume, 75);
  EXPECT_EQ(byPosition.voiceNumber, 9);
  EXPECT_EQ(vp::streamData(buildReport({14, 10, 5, 3})).index, 3);
}

// Voice and haptic texts part at four codes: 1 and 254 are worded differently, and 250 and 249
// have a meaning for voice alone. Unknown codes are shown as two lower-case hex digits, so 0x0b
// keeps its leading zero.
TEST(VoiceStatusTexts, NameEveryCodeAndHexForUnknownOnes) {
  struct Case {
    int status;
    const char* voice;
    const char* haptic;
  };
  const Case cases[] = {
      {0, "成功", "成功"},
      {1, "更新语音数据中", "更新波形数据中"},
      {2, "实时播放中", "实时播放中"},
      {3, "数据buf快满，放缓传输", "数据buf快满，放缓传输"},
      {4, "数据buf快空，加快传输", "数据buf快空，加快传输"},
      {5, "数据buf已满，当前数据无法写入", "数据buf已满，当前数据无法写入"},
      {255, "外设故障，无法进行数据传输", "外设故障，无法进行数据传输"},
      {254, "无法找到对应的索引", "无法找到对应的触感电机"},
      {253, "参数错误", "参数错误"},
      {252, "数据校验错误", "数据校验错误"},
      {251, "指令被拒绝", "指令被拒绝"},
      {250, "空间不足", "未知状态 (0xfa)"},
      {249, "空间整理", "未知状态 (0xf9)"},
      {0x30, "未知状态 (0x30)", "未知状态 (0x30)"},
      {0x0b, "未知状态 (0x0b)", "未知状态 (0x0b)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(voiceStatusText(c.status), c.voice) << c.status;
    EXPECT_EQ(hapticStatusText(c.status), c.haptic) << c.status;
  }
  // The decoder takes the status from byte 2 and fills in the text itself, so callers needn't look
  // it up.
  EXPECT_EQ(vp::statusData(buildReport({14, 11, 0x30})).statusText, "未知状态 (0x30)");
}

}  // namespace
}  // namespace quorvex::proto
