/*
 * Turns advanced key functions into write reports and replies back into HigherKeyRecord values.
 * Each setter chains its fields onto a WriteReport, where the order of the appends alone decides
 * the byte offsets. dataOf reads fixed offsets, so a layout change has to be made on both sides.
 * SOCD and RS bind two keys and so yield two reports. Both decoding entry points end in dataOf and
 * differ only in where the mode comes from.
 */
#include "device/protocol/higher_key_protocol.h"

#include <vector>

#include "device/protocol/codecs.h"

namespace quorvex::proto {

namespace {
constexpr std::uint8_t kGroup = byteOf(CommandGroup::HigherKey);
constexpr std::size_t kRowAt = 2;
constexpr std::size_t kColAt = 3;
constexpr std::size_t kModeAt = 4;
constexpr std::size_t kFieldsAt = 5;
constexpr std::uint8_t kHeldThroughBottom = 0x08 | 0x10;
constexpr double kThousandths = 1000;

// A write report under construction: the head, then fields appended in wire order.
class WriteReport {
 public:
  // These five values fill bytes 0-4, so the first appended field lands on byte 5, where the
  // decoders start reading.
  WriteReport(int row, int col, HigherKeyType mode)
      : bytes_{kGroup, byteOf(ReadWrite::Write), row, col, byteOf(mode)} {}
  WriteReport& byte(int v) {
    bytes_.push_back(v);
    return *this;
  }
  WriteReport& u16(std::uint32_t v) {
    for (std::uint8_t b : u16le(v)) bytes_.push_back(b);
    return *this;
  }
  // Millimetres as thousandths on the wire; what does not fit 16 bits keeps its low bits.
  WriteReport& depth(double mm) {
    // 1.25 mm becomes 1250 and travels as 0xE2 0x04. The cast goes through a signed 64-bit integer
    // because converting a negative double straight to an unsigned type is undefined; this way
    // -0.001 wraps to 0xFFFF.
    const double scaled = exactDecimal("multiply", mm, kThousandths, 3);
    return u16(static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled)));
  }
  hid::OutReport done() const {
    const Report r = buildReport(std::span<const int>(bytes_));
    // The match uses the row and column bytes, so a reply for one key is told apart from a reply
    // for another.
    return {r, hid::ReplyMatch::groupOf(r).repeating(r, {kRowAt, kColAt})};
  }

 private:
  std::vector<int> bytes_;
};

std::uint32_t u16At(ByteView r, std::size_t i) { return readU16le(at(r, i), at(r, i + 1)); }

double depthAt(ByteView r, std::size_t i) { return exactDecimal("divide", u16At(r, i), kThousandths, 3); }

PairData pairAt(ByteView r, bool withResolution) {
  PairData p;
  p.row2 = at(r, kFieldsAt);
  p.col2 = at(r, kFieldsAt + 1);
  p.kcs = {u16At(r, 7), u16At(r, 9)};
  p.delay = u16At(r, 11);
  // RS has no resolution byte, so its socdMode stays 0 whatever byte 13 holds.
  p.socdMode = withResolution ? at(r, 13) : 0;
  return p;
}

HigherKeyData dataOf(HigherKeyType mode, ByteView r) {
  switch (mode) {
    case HigherKeyType::NONE:
      return std::monostate{};
    case HigherKeyType::DKS:
      return DksData{{u16At(r, 5), u16At(r, 7), u16At(r, 9), u16At(r, 11)},
                     {at(r, 13), at(r, 14), at(r, 15), at(r, 16)},
                     {depthAt(r, 17), depthAt(r, 19)}};
    case HigherKeyType::MPT:
      // Depths stay raw here: 1.5 mm is returned as 1500.0. Divide by 1000 before handing the data
      // to setHigherKeyMpt, which multiplies again.
      return MptData{{u16At(r, 5), u16At(r, 7), u16At(r, 9)},
                     {double(u16At(r, 11)), double(u16At(r, 13)), double(u16At(r, 15))}};
    case HigherKeyType::MT:
      return MtData{{u16At(r, 5), u16At(r, 7)}, u16At(r, 9)};
    case HigherKeyType::TGL:
      return TglData{u16At(r, 5), u16At(r, 7)};
    case HigherKeyType::END:
      return EndData{{u16At(r, 5), u16At(r, 7)}, u16At(r, 9)};
    case HigherKeyType::SOCD:
      return pairAt(r, true);
    case HigherKeyType::RS:
      return pairAt(r, false);
  }
  // Reached when mode is a value without a case above, which higherKeyDataAs can pass on
  // unchecked; the record then has no payload.
  return std::monostate{};
}

// Report 1 (key A) and report 2 (key B) of a pair; SOCD adds each key's resolution byte.
std::array<hid::OutReport, 2> pairReports(const PairWrite& p, HigherKeyType mode) {
  const auto [resolutionA, resolutionB] = higherKeyProtocol::socdResolutionBytes(p.socdMode);
  WriteReport a(p.row, p.col, mode);
  a.byte(p.row2).byte(p.col2).u16(p.kcs[0]).u16(p.kcs[1]).u16(p.delay);
  WriteReport b(p.row2, p.col2, mode);
  // Key B's report mirrors key A's: position and keycodes swap, so each key finds its own output
  // first. With kcs {4, 7}, A carries 4 then 7 and B carries 7 then 4; the delay is the same in
  // both.
  b.byte(p.row).byte(p.col).u16(p.kcs[1]).u16(p.kcs[0]).u16(p.delay);
  if (mode == HigherKeyType::SOCD) {
    a.byte(resolutionA);
    b.byte(resolutionB);
  }
  return {a.done(), b.done()};
}

}  // namespace

namespace higherKeyProtocol {

hid::OutReport getHigherKeyData(int row, int col) {
  // The function byte is sent as 0 and comes back as the key's actual mode, so it is left out of
  // the bytes the reply must repeat.
  const Report r = buildReport({kGroup, byteOf(ReadWrite::Read), row, col, byteOf(HigherKeyType::NONE)});
  return {r, hid::ReplyMatch::groupOf(r).repeating(r, {kRowAt, kColAt})};
}

hid::OutReport setHigherKeyNone(int row, int col) { return WriteReport(row, col, HigherKeyType::NONE).done(); }

hid::OutReport setHigherKeyDks(int row, int col, const DksData& d) {
  WriteReport w(row, col, HigherKeyType::DKS);
  // Four keycodes fill bytes 5-12, the trigger bytes 13-16 and the two depths 17-20, as dataOf
  // expects.
  for (std::uint32_t kc : d.kcs) w.u16(kc);
  for (std::uint8_t t : d.trps) w.byte(t);
  return w.depth(d.dbs[0]).depth(d.dbs[1]).done();
}

hid::OutReport setHigherKeyMpt(int row, int col, const MptData& d) {
  WriteReport w(row, col, HigherKeyType::MPT);
  for (std::uint32_t kc : d.kcs) w.u16(kc);
  for (double db : d.dbs) w.depth(db);
  return w.done();
}

hid::OutReport setHigherKeyMt(int row, int col, const MtData& d) {
  return WriteReport(row, col, HigherKeyType::MT).u16(d.kcs[0]).u16(d.kcs[1]).u16(d.time).done();
}

hid::OutReport setHigherKeyTgl(int row, int col, const TglData& d) {
  return WriteReport(row, col, HigherKeyType::TGL).u16(d.kcs).u16(d.time).done();
}

hid::OutReport setHigherKeyEnd(int row, int col, const EndData& d) {
  return WriteReport(row, col, HigherKeyType::END).u16(d.kcs[0]).u16(d.kcs[1]).u16(d.delay).done();
}

std::array<hid::OutReport, 2> setHigherKeySocd(const PairWrite& pair) { return pairReports(pair, HigherKeyType::SOCD); }

std::array<hid::OutReport, 2> setHigherKeyRs(const PairWrite& pair) { return pairReports(pair, HigherKeyType::RS); }

std::pair<std::uint8_t, std::uint8_t> socdResolutionBytes(int socdMode) {
  switch (socdMode) {
    case static_cast<int>(SocdMode::PriorityA):
      return {1, 2};
    case static_cast<int>(SocdMode::PriorityB):
      return {2, 1};
    case static_cast<int>(SocdMode::Neutral):
      return {3, 3};
    default:
      return {0, 0};
  }
}

// Comparing with the whole mask, not with zero, demands both bits: 0x1A gives true, 0x0A gives
// false.
bool heldThroughBottom(std::uint8_t trigger) { return (trigger & kHeldThroughBottom) == kHeldThroughBottom; }

std::optional<HigherKeyRecord> higherKeyUnpackData(ByteView reply) {
  const int mode = at(reply, kModeAt);
  // Byte 4 is checked before the cast, so a record returned from here has a mode with a name.
  if (!enumName<HigherKeyType>(mode)) return std::nullopt;
  return higherKeyDataAs(static_cast<HigherKeyType>(mode), reply);
}

HigherKeyRecord higherKeyDataAs(HigherKeyType mode, ByteView reply) {
  return {at(reply, kRowAt), at(reply, kColAt), mode, dataOf(mode, reply)};
}

}  // namespace higherKeyProtocol

}  // namespace quorvex::proto
