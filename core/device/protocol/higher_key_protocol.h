#pragma once
// HigherKey group (6): one advanced function per key position. Byte 1 is the access (Read 1,
// Write 2), bytes 2-3 the key's row and column, byte 4 the function (HigherKeyType); the
// function's fields follow from byte 5, 16-bit fields little-endian.
//   getHigherKey      6 1 <row> <col> 0                                      ^ 6 1 <row> <col> <mode> <fields>
//   setHigherKeyNONE  6 2 <row> <col> 0                                      ^ echo of the binding
//   setHigherKeyDKS   6 2 <row> <col> 1 kc1..kc4(2 each) trp1..trp4 db1(2) db2(2)
//   setHigherKeyMPT   6 2 <row> <col> 2 kc1..kc3(2 each) db1..db3(2 each)
//   setHigherKeyMT    6 2 <row> <col> 3 tap(2) hold(2) time(2)
//   setHigherKeyTGL   6 2 <row> <col> 4 kc(2) time(2)
//   setHigherKeyEND   6 2 <row> <col> 5 press(2) release(2) delay(2)
//   setHigherKeySOCD  6 2 <row> <col> 6 <row2> <col2> own(2) partner(2) delay(2) resolution, once per key
//   setHigherKeyRS    6 2 <row> <col> 7 <row2> <col2> own(2) partner(2) delay(2), once per key
// Keycodes and scaled depths keep their low 16 bits only; callers keep them in range.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "device/protocol/enums.h"
#include "device/frame/report.h"
#include "device/frame/reply_match.h"

namespace quorvex::proto {

// Dynamic keystroke: four keycodes, the stages each is active in, two depths in millimetres.
struct DksData {
  std::array<std::uint32_t, 4> kcs{};
  std::array<std::uint8_t, 4> trps{};
  std::array<double, 2> dbs{};
  bool operator==(const DksData&) const = default;
};

// Multi-point trigger: three keycodes at three depths. Written in millimetres; a decoded reply
// keeps the raw thousandths of a millimetre (callers divide, unlike DKS).
struct MptData {
  std::array<std::uint32_t, 3> kcs{};
  std::array<double, 3> dbs{};
  bool operator==(const MptData&) const = default;
};

// Tap/hold: kcs = {tap, hold}.
struct MtData {
  std::array<std::uint32_t, 2> kcs{};
  std::uint32_t time = 0;
  bool operator==(const MtData&) const = default;
};

struct TglData {
  std::uint32_t kcs = 0;
  std::uint32_t time = 0;
  bool operator==(const TglData&) const = default;
};

// End trigger: kcs = {press, release}.
struct EndData {
  std::array<std::uint32_t, 2> kcs{};
  std::uint32_t delay = 0;
  bool operator==(const EndData&) const = default;
};

// A SOCD or RS binding as the addressed key sees it: row2/col2 is its partner, kcs[0] its own
// output, socdMode its own resolution byte (SOCD only).
struct PairData {
  int row2 = 0;
  int col2 = 0;
  std::array<std::uint32_t, 2> kcs{};
  std::uint32_t delay = 0;
  int socdMode = 0;
  bool operator==(const PairData&) const = default;
};

using HigherKeyData = std::variant<std::monostate, DksData, MptData, MtData, TglData, EndData, PairData>;

struct HigherKeyRecord {
  int row = 0;
  int col = 0;
  HigherKeyType mode = HigherKeyType::NONE;
  HigherKeyData data;  // monostate for NONE; PairData for SOCD and RS
  bool operator==(const HigherKeyRecord&) const = default;
};

// A pair binding as the caller states it: key A (row, col) outputs kcs[0], key B (row2, col2)
// outputs kcs[1]. socdMode is a SocdMode value; anything else resolves as Cover.
struct PairWrite {
  int row = 0;
  int col = 0;
  int row2 = 0;
  int col2 = 0;
  std::array<std::uint32_t, 2> kcs{};
  std::uint32_t delay = 0;
  int socdMode = 0;
};

namespace higherKeyProtocol {

hid::OutReport getHigherKeyData(int row, int col);
// Clearing sends the head alone.
hid::OutReport setHigherKeyNone(int row, int col);
hid::OutReport setHigherKeyDks(int row, int col, const DksData& data);
hid::OutReport setHigherKeyMpt(int row, int col, const MptData& data);
hid::OutReport setHigherKeyMt(int row, int col, const MtData& data);
hid::OutReport setHigherKeyTgl(int row, int col, const TglData& data);
hid::OutReport setHigherKeyEnd(int row, int col, const EndData& data);
// Report 1 addresses key A, report 2 key B, each from the addressed key's point of view.
std::array<hid::OutReport, 2> setHigherKeySocd(const PairWrite& pair);
std::array<hid::OutReport, 2> setHigherKeyRs(const PairWrite& pair);

// The resolution bytes of (key A, key B) for a SocdMode value: each is relative to its own key.
std::pair<std::uint8_t, std::uint8_t> socdResolutionBytes(int socdMode);
// Whether a DKS trigger byte holds the key from the bottom point to the release point: only
// when both of its two bits are set.
bool heldThroughBottom(std::uint8_t trigger);

// Selected by byte 4 alone; nothing for a byte 4 that names no function.
std::optional<HigherKeyRecord> higherKeyUnpackData(ByteView reply);
// The reply read with the decoder of `mode` whatever its byte 4 says (the reply to a write).
HigherKeyRecord higherKeyDataAs(HigherKeyType mode, ByteView reply);

}  // namespace higherKeyProtocol

}  // namespace quorvex::proto
