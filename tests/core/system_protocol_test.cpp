// Firmware update group (8): requests, chunk layout and the validation verdict; Base64 image data.
#include <gtest/gtest.h>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/protocol/system_protocol.h"
#include "util/bytes_json.h"
#include "util/errors.h"

namespace quorvex::proto {
namespace {

using quorvex::testing::hexDump;
namespace sp = systemProtocol;

TEST(SystemRequests, SwitchesAndValidation) {
  EXPECT_EQ(sp::appToBootProtocol().bytes, buildReport({8, 1}));
  EXPECT_EQ(sp::valiDateProtocol().bytes, buildReport({8, 3}));
  EXPECT_EQ(sp::bootToAppProtocol().bytes, buildReport({8, 4}));
  // Each reply must echo group and sub-command.
  EXPECT_FALSE(sp::valiDateProtocol().match.accepts(Bytes{8, 2, 1}));
  EXPECT_TRUE(sp::valiDateProtocol().match.accepts(Bytes{8, 3, 1}));
}

TEST(SystemRequests, FlashChunkLayout) {
  Bytes image(57);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i + 1);
  const ByteView all(image);
  // The last of a 57-byte image: offset 56, length 1, its byte at 8 and zeros after.
  const Report last = sp::flashProtocol(56, all.subspan(56)).bytes;
  EXPECT_EQ(last, buildReport({8, 2, 56, 0, 0, 0, 1, 0, 57})) << hexDump(last);
  const Report first = sp::flashProtocol(0, all.first(56)).bytes;
  EXPECT_EQ(first[6], 56);
  EXPECT_EQ(first[7], 0);
  EXPECT_EQ(first[8], 1);
  EXPECT_EQ(first[63], 56);
  // Offsets are 32-bit little-endian: 65,576 = 0x00010028.
  const Report far = sp::flashProtocol(65576, all.first(4)).bytes;
  EXPECT_EQ(Bytes(far.begin() + 2, far.begin() + 6), (Bytes{0x28, 0x00, 0x01, 0x00}));
  // More than a chunk's worth is cut to 56 bytes.
  const Bytes big(100, 0xAB);
  const Report cut = sp::flashProtocol(0, big).bytes;
  EXPECT_EQ(cut[6], 56);
  EXPECT_EQ(cut[63], 0xAB);
}

TEST(SystemReplies, OnlyOneMeansValid) {
  const struct {
    Bytes reply;
    bool valid;
  } cases[] = {{{8, 3, 1}, true}, {{8, 3, 2}, false}, {{8, 3, 0}, false}, {{8, 3}, false}};
  for (const auto& c : cases) EXPECT_EQ(sp::valiDateOk(c.reply), c.valid) << hexDump(c.reply);
}

TEST(BytesJson, ListsAndBase64) {
  const Bytes data{0x00, 0xFF, 0x10, 0x80, 0x7F};
  EXPECT_EQ(base64Encode(data), "AP8QgH8=");
  EXPECT_EQ(base64Decode("AP8QgH8="), data);
  EXPECT_EQ(base64Decode("AP8QgH8"), data);  // padding optional
  EXPECT_EQ(base64Encode(Bytes{}), "");
  EXPECT_EQ(base64Encode(Bytes{'M', 'a'}), "TWE=");
  EXPECT_EQ(bytesFromJson(nlohmann::json::array({0, 255, 16, 128, 127}), "image"), data);
  EXPECT_EQ(bytesFromJson("AP8QgH8=", "image"), data);
  for (const nlohmann::json& bad : {nlohmann::json::array({256}), nlohmann::json::array({-1}),
                                    nlohmann::json::array({1.5}), nlohmann::json("A*==") , nlohmann::json(7)}) {
    EXPECT_THROW(bytesFromJson(bad, "image"), DeviceError) << bad.dump();
  }
}

}  // namespace
}  // namespace quorvex::proto
