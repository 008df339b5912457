// The screen firmware of the virtual keyboards, byte by byte: information, the slots' capacity,
// where chunks land and which ones are refused, the boot slot.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "sim/displayer_firmware.h"
#include "sim/virtual_backend.h"

namespace quorvex::sim {
namespace {

using quorvex::testing::hexDump;

// One keyboard of a model with its interface open.
class Screen {
 public:
  // `keyboard` is bound to what `plug` returns, so `backend_` must already exist. Members are
  // initialized in the order of declaration, which is why the public reference stands after the
  // private members; moved above them, it would call `plug` on an unconstructed backend.
  explicit Screen(const std::string& model) : keyboard(backend_.plug(VirtualKeyboardConfig{model, {}})) {
    // The handler keeps `this` and appends to `inputs_`, so a Screen has to stay at one address
    // for as long as its connection is open.
    connection_ = backend_.open(backend_.enumerate().at(0),
                                [this](std::span<const std::uint8_t> r) { inputs_.emplace_back(r.begin(), r.end()); },
                                [](const std::string&) {});
  }
  // Runs while all members are still alive. After it `inputs_` is destroyed first, ahead of the
  // connection whose handler appends to it.
  ~Screen() { backend_.shutdown(); }

  // The one reply to `request`.
  proto::Bytes ask(const proto::Report& request) {
    // Old replies are dropped so that the count below belongs to this request alone. The restart
    // is needed from the second request on: a context that has run out of work stays stopped, and
    // `run_for` would return without running anything.
    inputs_.clear();
    connection_->write(request);
    io_.restart();
    io_.run_for(std::chrono::seconds(5));  // returns once the reply is in
    EXPECT_EQ(inputs_.size(), 1u) << hexDump(request);
    return inputs_.empty() ? proto::Bytes(64, 0) : inputs_.front();
  }
  proto::Bytes ask(std::initializer_list<int> request) { return ask(proto::buildReport(request)); }
  // Status byte of a GIF request.
  int start(int slot, int count, std::uint32_t size) {
    // The frame size travels as four little-endian bytes at 4 to 7. The reply carries the status
    // in byte 3, where the request had the frame count.
    const auto s = proto::u32le(size);
    return ask({12, 4, slot, count, s[0], s[1], s[2], s[3]})[3];
  }
  // Status byte of a chunk of `length` bytes of `value`, the rest of the data area 0xFF.
  int write(std::uint32_t address, int length, std::uint8_t value) {
    // Bytes 2 to 5 hold the address and 6 to 7 the length, both little-endian, which leaves 8 to
    // 63 for 56 bytes of data. A length of 57 fills that area with `value`, and only the length
    // field claims the byte that has no room.
    proto::Report r = proto::buildReport({12, 3});
    const auto a = proto::u32le(address);
    std::copy(a.begin(), a.end(), r.begin() + 2);
    r[6] = proto::lowByte(static_cast<std::uint32_t>(length));
    r[7] = proto::highByte(static_cast<std::uint32_t>(length));
    for (std::size_t i = 8; i < 64; ++i) r[i] = i - 8 < static_cast<std::size_t>(length) ? value : 0xFF;
    const proto::Bytes reply = ask(r);
    // The first eight bytes must come back unchanged whether or not the chunk was accepted; only
    // the status in byte 8 tells the two apart.
    EXPECT_TRUE(std::equal(r.begin(), r.begin() + 8, reply.begin())) << "echo " << hexDump(reply);
    return reply[8];
  }
  // A slot without contents gives an empty vector, so a test can tell "never started" from
  // "erased", which is a vector full of 0xFF.
  proto::Bytes flash(int slot) const {
    const auto contents = screenSlotContents(keyboard, slot);
    return contents ? contents->flash : proto::Bytes{};
  }

 private:
  asio::io_context io_;
  VirtualBackend backend_{io_.get_executor()};
  std::unique_ptr<hid::HidConnection> connection_;
  std::vector<proto::Bytes> inputs_;

 public:
  VirtualKeyboard& keyboard;
};

// Without a screen the information reply has 255 in byte 1, in place of the sub-command, while the
// start and boot slot requests report the refusal in byte 3.
TEST(DisplayerFirmware, InfoReportsTheScreenOrByteOneOf255) {
  Screen screen("screen");
  const proto::Bytes r = screen.ask({12, 1});
  EXPECT_EQ(proto::Bytes(r.begin(), r.begin() + 4), (proto::Bytes{12, 1, 1, 2})) << hexDump(r);
  Screen none("magnetic-wired");
  const proto::Bytes n = none.ask({12, 1});
  EXPECT_EQ(proto::Bytes(n.begin(), n.begin() + 4), (proto::Bytes{12, 255, 0, 0})) << hexDump(n);
  EXPECT_EQ(none.start(0, 1, 100), 255);
  EXPECT_EQ(none.ask({12, 5, 0})[3], 255);
}

TEST(DisplayerFirmware, StartIsRefusedForAMissingSlotOrFramesThatDoNotFitTheSlot) {
  Screen screen("screen");
  // Two slots share 8 MiB; each frame takes whole 4096-byte pages.
  struct Case {
    int slot, count;
    std::uint32_t size;
    int status;
  };
  // Each slot has 4 MiB, or 1024 pages. A frame of 65536 bytes takes 16 pages, so 64 fit exactly;
  // one byte more takes 17 and 64 no longer do. At 110080 bytes a frame takes 27 pages: 37 need
  // 999, but 38 need 1026, although their bare bytes would fit. At 142080 it takes 35: 29 need
  // 1015 and 30 need 1050. Rounding 0xFFFFFFFF up in 32 bits would wrap to zero pages, so the last
  // case guards the arithmetic.
  const Case cases[] = {
      {0, 64, 65536, 0},   {1, 64, 65536, 0},   {0, 65, 65536, 255}, {0, 64, 65537, 255},
      {0, 37, 110080, 0},  {0, 38, 110080, 255}, {1, 29, 142080, 0}, {1, 30, 142080, 255},
      {2, 1, 100, 255},    {0, 1, 0xFFFFFFFF, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screen.start(c.slot, c.count, c.size), c.status) << c.slot << " " << c.count << " x " << c.size;
  }
  // The refused start of 30 frames came after the accepted one of 29, so finding 29 here shows
  // that a refusal leaves the slot as it was. 143360 is 35 pages of 4096 bytes.
  const auto contents = screenSlotContents(screen.keyboard, 1);
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->frameCount, 29) << "the last accepted start of slot 1";
  EXPECT_EQ(contents->flash.size(), 29u * 143360);
}

TEST(DisplayerFirmware, ChunksLandInTheSlotBeingWrittenAndOnlyWithinIt) {
  Screen screen("screen");
  EXPECT_EQ(screen.write(0, 56, 0x11), 255) << "no transfer started";
  ASSERT_EQ(screen.start(1, 1, 5000), 0);  // two pages
  // 8136 + 56 is 8192, the end of the slot's two pages. The next chunk overwrites the last eight
  // of these bytes, and the one at 8188 would end at 8196 and is refused.
  EXPECT_EQ(screen.write(8136, 56, 0x22), 0);
  EXPECT_EQ(screen.write(8184, 8, 0x33), 0) << "ends on the last byte";
  EXPECT_EQ(screen.write(8188, 8, 0x44), 255) << "past the slot";
  EXPECT_EQ(screen.write(0, 57, 0x55), 255) << "longer than a chunk";

  // Erased flash reads 0xFF. Of the 56 bytes of 0x22 the first 48 survive, followed by eight of
  // 0x33; a trace of 0x44 or 0x55 would mean that a refused chunk was stored in part.
  proto::Bytes expected(8192, 0xFF);
  std::fill(expected.begin() + 8136, expected.begin() + 8184, 0x22);
  std::fill(expected.begin() + 8184, expected.end(), 0x33);
  EXPECT_TRUE(screen.flash(1) == expected);
  EXPECT_TRUE(screen.flash(0).empty()) << "slot 0 was never started";

  // 100 bytes still take one whole page, so the slot shrinks from 8192 to 4096 bytes and the
  // earlier chunks are gone.
  ASSERT_EQ(screen.start(1, 1, 100), 0);
  EXPECT_TRUE(screen.flash(1) == proto::Bytes(4096, 0xFF)) << "a new start erases the slot";
}

// Slot 1 is accepted although nothing was ever started in it, so the check is on the slot's number
// and not on its contents. The refused slot 2 leaves the earlier choice in place.
TEST(DisplayerFirmware, BootSlotTakesOnlySlotsTheScreenHas) {
  Screen screen("screen");
  EXPECT_EQ(screenBootSlot(screen.keyboard), 0);
  EXPECT_EQ(screen.ask({12, 5, 1})[3], 0);
  EXPECT_EQ(screenBootSlot(screen.keyboard), 1);
  EXPECT_EQ(screen.ask({12, 5, 2})[3], 255);
  EXPECT_EQ(screenBootSlot(screen.keyboard), 1);
}

}  // namespace
}  // namespace quorvex::sim
