// The screen group on the wire: its reports byte by byte, the decoding of its replies, and the
// sequence of reports an animation transfer sends.
#include <gtest/gtest.h>

#include <vector>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/protocol/displayer_protocol.h"
#include "ops_fixture.h"
#include "device/sdk/operations/displayer_operations.h"
#include "link_fixture.h"

namespace quorvex::testing {
namespace {

namespace dp = proto::displayerProtocol;
using proto::buildReport;

// Checks the screen commands at byte level, first without a device and then as a whole transfer.
// The plain tests compare built requests with literal reports and feed handmade replies to the
// decoders. The fixture tests hand frames straight to the display controller, collect the chunk
// reports the virtual keyboard received, and check their addresses, lengths and data. Frames are
// padded to 4096-byte pages and cut into chunks of up to 56 bytes, and a chunk's address keeps
// running from one frame into the next.
proto::Report bytesOf(const hid::OutReport& r) { return r.bytes; }

TEST(DisplayerProtocol, RequestsCarryTheirFieldsAndZerosAfterThem) {
  EXPECT_EQ(bytesOf(dp::info()), buildReport({12, 1})) << hexDump(bytesOf(dp::info()));
  // The size is little-endian: 64800 is 0xFD20, so 0x20 comes first, then 0xFD and two zeros. The
  // next check uses four different bytes so that any mix-up in their order shows.
  EXPECT_EQ(bytesOf(dp::gif(1, 2, 64800)), buildReport({12, 4, 1, 2, 0x20, 0xFD, 0x00, 0x00}))
      << hexDump(bytesOf(dp::gif(1, 2, 64800)));
  EXPECT_EQ(bytesOf(dp::gif(0, 1, 0x12345678)), buildReport({12, 4, 0, 1, 0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(bytesOf(dp::bootAnimation(1)), buildReport({12, 5, 1}));
}

TEST(DisplayerProtocol, ChunkCarriesAddressLengthAndDataFilledUpWithFF) {
  std::vector<std::uint8_t> data(48);
  // Values start at 1, so no data byte can be mistaken for a zero left in the report.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  const proto::Report r = bytesOf(dp::upgradeFlash(0x00010238, data));
  // Address in bytes 2 to 5 and length in bytes 6 and 7, both low byte first. Data starts at byte
  // 8, which leaves 56 of the 64 bytes for it.
  const std::vector<int> head = {12, 3, 0x38, 0x02, 0x01, 0x00, 48, 0};
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(r[i], head[i]) << i << ": " << hexDump(r);
  for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(r[8 + i], i + 1) << hexDump(r);
  for (std::size_t i = 56; i < 64; ++i) EXPECT_EQ(r[i], 0xFF) << hexDump(r);

  // A full chunk leaves no room for filler, and zero data makes a stray 0xFF visible.
  const std::vector<std::uint8_t> full(56, 0x00);
  const proto::Report f = bytesOf(dp::upgradeFlash(0, full));
  EXPECT_EQ(proto::readU16le(f[6], f[7]), 56);
  EXPECT_TRUE(std::all_of(f.begin() + 8, f.end(), [](std::uint8_t b) { return b == 0; })) << hexDump(f);

  // One byte more than the data area holds must throw, not be cut off.
  const std::vector<std::uint8_t> tooLong(57, 0);
  EXPECT_THROW(dp::upgradeFlash(0, tooLong), DeviceError);
}

TEST(DisplayerProtocol, InfoByteOneOf255MeansNoScreenWhateverFollows) {
  struct Case {
    std::vector<int> reply;
    proto::DisplayerInfo expected;
  };
  const Case cases[] = {
      {{12, 1, 1, 2}, {true, 1, 2}},
      {{12, 1, 0, 1}, {true, 0, 1}},
      {{12, 7, 2, 1}, {true, 2, 1}},  // any other flag value means a screen
      {{12, 255, 1, 2}, {false, 0, 0}},
      {{12, 255, 0, 0}, {false, 0, 0}},
  };
  for (const auto& c : cases) {
    const proto::Report r = buildReport(std::span<const int>(c.reply));
    EXPECT_EQ(dp::infoData(r), c.expected) << hexDump(r);
    // Byte 1 is where a reply normally repeats the sub-command. Here it carries the screen flag,
    // so the matcher must accept 255 too, or a keyboard without a screen would look like one that
    // never answered.
    EXPECT_TRUE(dp::info().match.accepts(r)) << "the no-screen reply does not echo the sub-command " << hexDump(r);
  }
  EXPECT_EQ(proto::toJson(dp::infoData(buildReport({12, 1, 1, 2}))),
            (nlohmann::json{{"hasDisplay", true}, {"displayerType", 1}, {"gifNum", 2}}));
}

TEST(DisplayerProtocol, GifReplyIsRefusedOnlyByByteThreeOf255) {
  EXPECT_FALSE(dp::gifAccepted(buildReport({12, 4, 0, 255})));
  EXPECT_TRUE(dp::gifAccepted(buildReport({12, 4, 0, 0})));
  // A 255 in byte 2 does not matter, and 254 in byte 3 is still an acceptance.
  EXPECT_TRUE(dp::gifAccepted(buildReport({12, 4, 255, 254})));
}

// What a transfer puts on the wire, against the screen keyboard.
class DisplayerWire : public OpsFixture {
 protected:
  DisplayerWire() : OpsFixture("screen") {}

  static proto::Bytes frame(std::size_t size, int seed) {
    proto::Bytes f(size);
    // The i / 251 term keeps the pattern from repeating every 128 bytes, so data taken from the
    // wrong offset differs. The mask keeps values below 0xFF, the filler.
    for (std::size_t i = 0; i < size; ++i) f[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + seed) & 0x7F);
    return f;
  }

  // Transfers the frames into slot 0 and returns the UpgradeFlash reports sent.
  std::vector<proto::Report> transfer(std::vector<proto::Bytes> frames, std::uint32_t frameSize) {
    // Read before the call below, because frames is moved in the same argument list and the order
    // in which arguments are evaluated is not fixed.
    const int count = static_cast<int>(frames.size());
    EXPECT_TRUE(run(sdk->displayerController.updateDisplayerGIF(0, count, frameSize, std::move(frames))));
    std::vector<proto::Report> chunks;
    // Nothing is cleared first, so a second transfer in the same test would return the earlier
    // chunks as well.
    for (const auto& r : kb->received()) {
      if (r[0] == 12 && r[1] == 3) chunks.push_back(r);
    }
    return chunks;
  }

  static std::uint32_t address(const proto::Report& r) { return proto::readU32le(r[2], r[3], r[4], r[5]); }
  static std::uint16_t length(const proto::Report& r) { return proto::readU16le(r[6], r[7]); }
};

TEST_F(DisplayerWire, TwoFramesGoAsOneStartAndPageAlignedChunksWithARunningAddress) {
  const auto chunks = transfer({frame(64800, 1), frame(64800, 2)}, 64800);
  ASSERT_FALSE(kb->received().empty());
  EXPECT_EQ(kb->received()[0], buildReport({12, 4, 0, 2, 0x20, 0xFD, 0x00, 0x00})) << hexDump(kb->received()[0]);
  EXPECT_EQ(kb->received().size(), 1 + chunks.size()) << "only the start and the chunks";
  ASSERT_EQ(chunks.size(), 2u * 1171);
  // Frame one ends at 1170 * 56 + 16 = 65536, which is exactly where frame two begins.
  EXPECT_EQ(address(chunks[1171]), 65536u) << "the second frame starts on its own page";
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    ASSERT_EQ(address(chunks[i]), next) << "chunk " << i;
    // Adding up the lengths sent proves that there is neither a gap nor an overlap, also across
    // the frame boundary.
    next += length(chunks[i]);
  }
  // The padded frame of 65536 bytes leaves 16 after 1170 full chunks, and the second frame ends
  // the same way.
  EXPECT_EQ(length(chunks[1170]), 16);
  EXPECT_EQ(length(chunks[2341]), 16);
}

TEST_F(DisplayerWire, ModelZeroFrameEndsWithOneShortChunkAndCarriesThePaddedFrame) {
  const proto::Bytes f = frame(110080, 3);
  const auto chunks = transfer({f}, 110080);
  ASSERT_EQ(chunks.size(), 1975u);
  for (std::size_t i = 0; i + 1 < chunks.size(); ++i) ASSERT_EQ(length(chunks[i]), 56) << "chunk " << i;
  // 110592 padded bytes minus 1974 * 56 = 110544 leaves 48.
  EXPECT_EQ(length(chunks.back()), 48);
  EXPECT_EQ(address(chunks.back()), 1974u * 56);
  // The frame padded with 0xFF to 110592 bytes; each chunk's data area filled up with 0xFF.
  proto::Bytes padded = f;
  padded.resize(110592, 0xFF);
  for (const proto::Report& c : chunks) {
    for (std::size_t i = 0; i < 56; ++i) {
      // Inside the stated length the byte comes from the padded frame at the chunk's own address;
      // beyond it, only the last chunk has filler.
      const std::uint8_t expected = i < length(c) ? padded[address(c) + i] : 0xFF;
      ASSERT_EQ(c[8 + i], expected) << "byte " << i << " of " << hexDump(c);
    }
  }
}

TEST_F(DisplayerWire, ModelTwoFrameFillsWholeChunks) {
  const auto chunks = transfer({frame(142080, 4)}, 142080);
  // 142080 pads to 143360 bytes, which is 2560 * 56, so no short chunk remains.
  ASSERT_EQ(chunks.size(), 2560u);
  for (std::size_t i = 0; i < chunks.size(); ++i) ASSERT_EQ(length(chunks[i]), 56) << "chunk " << i;
  EXPECT_EQ(address(chunks.back()), 2559u * 56);
}

}  // namespace
}  // namespace quorvex::testing
