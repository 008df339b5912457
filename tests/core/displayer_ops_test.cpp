// The screen operations called by name against virtual keyboards: the progress of a transfer,
// what the keyboard stores, refusals, a keyboard that stops answering, and the boot slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "byte_dump.h"
#include "device/protocol/codecs.h"
#include "device/sdk/displayer_controller.h"
#include "ops_fixture.h"
#include "sim/displayer_firmware.h"

namespace quorvex::testing {
namespace {

using nlohmann::json;

// Runs the screen operations by name, with JSON arguments as a caller would pass them, and
// compares three views of each transfer: the progress records, the reports the keyboard received
// and the bytes its simulated flash holds. A transfer starts with one erase request, then sends
// each frame in chunks of 56 bytes, padded to whole 4096-byte pages. The helpers build frames,
// expected progress records and padded contents. The keyboard's received list and the progress
// vector keep growing, so tests that run several transfers clear them between rounds where they
// count entries.
class DisplayerOps : public OpsFixture {
 protected:
  explicit DisplayerOps(std::string model = "screen") : OpsFixture(std::move(model)) {}

  json transfer(json args, std::vector<json>& progress) {
    sdk::ProgressFn onProgress = [&progress](const json& p) { progress.push_back(p); };
    return run(sdk->call("updateDisplayerGIF", args, onProgress));
  }
  json transfer(int slot, const std::vector<proto::Bytes>& frames, std::vector<json>& progress) {
    // The announced size is taken from the first frame, so all frames passed here need the same
    // length. An empty list announces 0.
    const auto size = static_cast<std::uint32_t>(frames.empty() ? 0 : frames[0].size());
    return transfer(json::array({slot, frames.size(), size, frames}), progress);
  }

  // Distinct per seed, and never 0xFF, so that padding cannot pass for frame bytes.
  static proto::Bytes frame(std::size_t size, int seed) {
    proto::Bytes f(size);
    // The i / 509 term shifts the pattern slowly. Without it the bytes would repeat every 128,
    // making all 4096-byte pages equal, and a chunk stored on the wrong page would go unnoticed.
    // Seeds that differ by a multiple of 128 give the same frame.
    for (std::size_t i = 0; i < size; ++i) f[i] = static_cast<std::uint8_t>((i * 13 + i / 509 + seed) & 0x7F);
    return f;
  }
  static proto::Bytes padded(proto::Bytes f) {
    // Rounds up to whole pages: 64800 + 4095 is 68895, which holds 16 full pages, so the frame
    // grows to 65536 bytes. A size already on a page boundary stays as it is.
    f.resize((f.size() + 4095) / 4096 * 4096, 0xFF);
    return f;
  }
  static json record(std::int64_t current, std::int64_t total, std::int64_t percentage, const char* status,
                     int index) {
    return {{"current", current}, {"total", total}, {"percentage", percentage}, {"updateStatus", status}, {"index", index}};
  }
  std::vector<proto::Report> chunksSent() const {
    std::vector<proto::Report> out;
    // Covers everything received since the last clearReceived, including repeated attempts of the
    // same chunk.
    for (const auto& r : kb->received()) {
      if (r[0] == 12 && r[1] == 3) out.push_back(r);
    }
    return out;
  }
  proto::Bytes slotFlash(int slot) const {
    const auto contents = sim::screenSlotContents(*kb, slot);
    // ASSERT macros cannot be used in a function that returns a value, so a missing slot is
    // recorded here and an empty result makes the caller's comparison fail as well.
    EXPECT_TRUE(contents.has_value()) << "slot " << slot;
    return contents ? contents->flash : proto::Bytes{};
  }
};

TEST_F(DisplayerOps, InfoTellsTheScreenModelAndItsSlots) {
  EXPECT_EQ(call("getDisplayerInfo"), (json{{"hasDisplay", true}, {"displayerType", 1}, {"gifNum", 2}}));
}

TEST_F(DisplayerOps, OneFrameOfEachScreenModelIsReportedChunkByChunkAndStored) {
  struct Case {
    std::size_t size;
    std::size_t chunks;
  };
  // Chunk counts follow from the padded size: 110080 pads to 110592, and 110592 / 56 rounds up to
  // 1975; 64800 pads to 65536 and gives 1171; 142080 pads to 143360, which is exactly 2560 chunks.
  const Case cases[] = {{110080, 1975}, {64800, 1171}, {142080, 2560}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The keyboard is shared by all cases, so chunks of the previous one would otherwise be
    // counted again.
    kb->clearReceived();
    const proto::Bytes f = frame(c.size, static_cast<int>(c.chunks));
    std::vector<json> progress;
    EXPECT_EQ(transfer(1, {f}, progress), (json{{"updateStatus", "EndWrite"}, {"total", c.size}}));

    const auto size = static_cast<std::int64_t>(c.size);
    // Three records surround the chunks: clearOld, endClearOld and EndWrite.
    ASSERT_EQ(progress.size(), c.chunks + 3);
    EXPECT_EQ(progress[0], record(0, 0, 0, "clearOld", 0));
    EXPECT_EQ(progress[1], record(0, 0, 0, "endClearOld", 0));
    for (std::size_t k = 0; k < c.chunks; ++k) {
      // current is the chunk's start address, capped at the unpadded size because the last chunks
      // lie in the padding. With 64800 bytes, chunk 1157 reports 64792 (99 percent) and chunks
      // 1158 to 1170 all report 64800 (100 percent).
      const std::int64_t current = std::min<std::int64_t>(static_cast<std::int64_t>(k) * 56, size);
      ASSERT_EQ(progress[2 + k], record(current, size, current * 100 / size, "isWriting", 0)) << "chunk " << k;
    }
    EXPECT_EQ(progress.back(), record(size, size, 100, "EndWrite", 0));

    const auto chunks = chunksSent();
    ASSERT_EQ(chunks.size(), c.chunks);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      ASSERT_EQ(proto::readU32le(chunks[k][2], chunks[k][3], chunks[k][4], chunks[k][5]), k * 56) << hexDump(chunks[k]);
    }
    const auto stored = sim::screenSlotContents(*kb, 1);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->frameCount, 1);
    EXPECT_EQ(stored->frameSize, c.size);
    // Every case writes slot 1, so this also shows that the erase removed the longer frame stored
    // before: 64800 bytes follow 110080.
    EXPECT_TRUE(stored->flash == padded(f)) << "the slot does not hold the frame";
  }
}

TEST_F(DisplayerOps, FramesFollowOneAnotherOnWholePagesAndEachSlotKeepsItsOwn) {
  std::vector<json> progress;
  const proto::Bytes other = frame(64800, 9);
  // Slot 1 is filled first so that erasing and writing slot 0 afterwards has something to damage.
  transfer(1, {other}, progress);
  progress.clear();

  const proto::Bytes first = frame(64800, 1);
  const proto::Bytes second = frame(64800, 2);
  transfer(0, {first, second}, progress);
  proto::Bytes expected = padded(first);
  const proto::Bytes tail = padded(second);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_TRUE(slotFlash(0) == expected) << "slot 0 does not hold both frames";
  EXPECT_TRUE(slotFlash(1) == padded(other)) << "slot 1 was touched";

  // Both frames share one erase and one end, so only the chunk records double.
  ASSERT_EQ(progress.size(), 2u * 1171 + 3);
  EXPECT_EQ(progress[2 + 1170]["index"], 0);
  // The second frame's first chunk starts on its own page; the total counts the frames' bytes.
  EXPECT_EQ(progress[2 + 1171], record(65536, 129600, 50, "isWriting", 1));
  // Its last chunk starts past the total, where current stops.
  EXPECT_EQ(progress[2 + 2341], record(129600, 129600, 100, "isWriting", 1));
  EXPECT_EQ(progress.back(), record(129600, 129600, 100, "EndWrite", 1));
}

TEST_F(DisplayerOps, RefusedTransferReportsClearOldAndErrorAndSendsNothingMore) {
  std::vector<json> progress;
  const proto::Bytes kept = frame(64800, 5);
  // Gives slot 0 contents that the refused transfers below must leave alone.
  transfer(0, {kept}, progress);

  struct Case {
    int slot;
    int count;  // announced; one frame is given either way
    const char* why;
  };
  // Two slots share 8 MiB: 64 frames of 64 KiB fill one, 65 do not fit.
  const Case cases[] = {{2, 1, "a slot the screen does not have"}, {0, 65, "more than the slot holds"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    kb->clearReceived();
    progress.clear();
    // Without clearing, the refusal logged by the first case would satisfy the log check of the
    // second.
    logs.clear();
    const json result = transfer(json::array({c.slot, c.count, 64800, {frame(64800, 6)}}), progress);
    EXPECT_EQ(result, (json{{"error", sdk::kGifRefusedText}}));
    EXPECT_EQ(progress, (std::vector<json>{record(0, 0, 0, "clearOld", 0), record(0, 0, 0, "error", 0)}));
    ASSERT_EQ(kb->received().size(), 1u) << "nothing follows the refused start";
    // Sub-command 4 is the start request, the one report that may go out before the refusal is
    // known.
    EXPECT_EQ(kb->received()[0][1], 4);
    EXPECT_TRUE(logged(sdk::kGifRefusedText));
  }
  EXPECT_TRUE(slotFlash(0) == padded(kept)) << "a refused transfer erased the slot";
}

TEST_F(DisplayerOps, KeyboardFallingSilentMidTransferFailsItAndTheNextTransferStartsOver) {
  const proto::Bytes f = frame(64800, 7);
  std::vector<json> progress;
  sdk::ProgressFn onProgress = [&](const json& p) {
    progress.push_back(p);
    // A chunk's progress is reported after its reply, so silence begins once chunk 99, the
    // hundredth, is acknowledged. Chunk 100 is then the first to go unanswered.
    if (p["updateStatus"] == "isWriting" && p["index"] == 0 && p["current"] == 99 * 56) kb->setSilent(true);
  };
  const json args = json::array({0, 1, 64800, {f}});
  EXPECT_EQ(failureOf(sdk->call("updateDisplayerGIF", args, onProgress)), "timeout");

  // clearOld, endClearOld and one record for each of the 100 acknowledged chunks.
  ASSERT_EQ(progress.size(), 2u + 100);
  EXPECT_EQ(progress.back()["updateStatus"], "isWriting") << "no end after a failure";
  // The 101st chunk went out once per attempt, unchanged.
  const auto chunks = chunksSent();
  ASSERT_EQ(chunks.size(), 100u + hid::MAX_RETRIES);
  for (std::size_t i = 100; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i], chunks[100]);
    EXPECT_EQ(proto::readU32le(chunks[i][2], chunks[i][3], chunks[i][4], chunks[i][5]), 100u * 56);
  }
  // What reached the keyboard stays (a silent keyboard still hears the unanswered chunk); the
  // rest of the slot is erased.
  proto::Bytes partial(f.begin(), f.begin() + 101 * 56);
  partial.resize(65536, 0xFF);
  EXPECT_TRUE(slotFlash(0) == partial);

  kb->setSilent(false);
  const proto::Bytes next = frame(64800, 8);
  progress.clear();
  EXPECT_EQ(transfer(0, {next}, progress)["updateStatus"], "EndWrite");
  EXPECT_TRUE(slotFlash(0) == padded(next));
}

// Erasing takes the keyboard longer than an ordinary reply may: the start waits for it without
// sending again. Here its reply comes after three ordinary attempts would have given up.
TEST_F(DisplayerOps, StartWaitsForTheEraseLongerThanAnOrdinaryReply) {
  kb->setLatencyMs(350);
  std::vector<json> progress;
  sdk::ProgressFn onProgress = [&](const json& p) {
    progress.push_back(p);
    // Only the erase is slow. If the delay stayed, every chunk reply would be late as well and the
    // transfer would fail for another reason.
    if (p["updateStatus"] == "endClearOld") kb->setLatencyMs(0);
  };
  const json args = json::array({0, 1, 100, {frame(100, 1)}});
  EXPECT_EQ(run(sdk->call("updateDisplayerGIF", args, onProgress))["updateStatus"], "EndWrite");
  const auto starts = std::count_if(kb->received().begin(), kb->received().end(),
                                    [](const proto::Report& r) { return r[0] == 12 && r[1] == 4; });
  // Exactly one start shows that the wait was long, not repeated.
  EXPECT_EQ(starts, 1);
}

TEST_F(DisplayerOps, BootSlotIsSetAndTheReplyHandedBack) {
  const json reply = call("setDisplayerBoot", json::array({1}));
  ASSERT_TRUE(reply.is_array());
  ASSERT_EQ(reply.size(), 64u);
  EXPECT_EQ(reply[0], 12);
  EXPECT_EQ(reply[1], 5);
  // The whole report is compared, so the bytes after the slot number must be zero.
  EXPECT_EQ(kb->received().at(0), proto::buildReport({12, 5, 1})) << hexDump(kb->received().at(0));
  EXPECT_EQ(sim::screenBootSlot(*kb), 1);
  // Setting slot 0 after slot 1 proves that the value is really written and not just left at its
  // initial state.
  call("setDisplayerBoot", json::array({0}));
  EXPECT_EQ(sim::screenBootSlot(*kb), 0);
}

TEST_F(DisplayerOps, Base64FramesAreAcceptedAsBytes) {
  std::vector<json> progress;
  const json result = transfer(json::array({0, 1, 4, {"AAEC/w=="}}), progress);
  EXPECT_EQ(result, (json{{"updateStatus", "EndWrite"}, {"total", 4}}));
  // Four bytes occupy a full 4096-byte page in the slot, while total above still counts only 4.
  EXPECT_TRUE(slotFlash(0) == padded({0, 1, 2, 255}));
}

TEST_F(DisplayerOps, BadArgumentsFailBeforeAnythingIsSent) {
  const json frames = {{1, 2, 3}};
  // The rows cover a negative slot, a count that does not fit in a byte, a negative size, frame
  // values that are too large or fractional, text that is not base64, a number in place of the
  // frame list and a missing argument.
  const json cases[] = {
      json::array({-1, 1, 3, frames}),
      json::array({0, 256, 3, frames}),
      json::array({0, 1, -3, frames}),
      json::array({0, 1, 3, {{1, 256}}}),
      json::array({0, 1, 3, {{1, 2.5}}}),
      json::array({0, 1, 3, {"not base64!"}}),
      json::array({0, 1, 3, 7}),
      json::array({0, 1, 3}),
  };
  for (const json& args : cases) {
    EXPECT_FALSE(failureOf(sdk->call("updateDisplayerGIF", args)).empty()) << args;
  }
  // Checked after all the rows: even the start request, which would erase a slot, must not be sent
  // for bad arguments.
  EXPECT_TRUE(kb->received().empty());
}

// Reuses the transfer helpers with a keyboard that has no screen.
class NoScreenOps : public DisplayerOps {
 protected:
  NoScreenOps() : DisplayerOps("magnetic-wired") {}
};

TEST_F(NoScreenOps, KeyboardWithoutScreenSaysSoAndRefusesAnimations) {
  EXPECT_EQ(call("getDisplayerInfo"), (json{{"hasDisplay", false}, {"displayerType", 0}, {"gifNum", 0}}));
  std::vector<json> progress;
  EXPECT_EQ(transfer(0, {frame(64800, 1)}, progress), (json{{"error", sdk::kGifRefusedText}}));
  // The same two records as any refusal, clearOld and error.
  EXPECT_EQ(progress.size(), 2u);
  EXPECT_EQ(sim::screenBootSlot(*kb), std::nullopt);
}

}  // namespace
}  // namespace quorvex::testing
