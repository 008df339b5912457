/*
 * Builds the requests for key geometry and keycodes and decodes their replies. Every function is
 * stateless, and the byte offsets are the contract between each builder and its decoder. Whole-row
 * replies, for a layer or for the factory defaults, share keycodeRow, while the style reply starts
 * one byte earlier and has its own loop. Most builders name the address bytes their reply must
 * repeat, so that an answer can be paired with its request.
 */
#include "device/protocol/key_protocol.h"

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"

namespace quorvex::proto {

namespace {
constexpr std::uint8_t kGroup = byteOf(CommandGroup::LayoutAndKey);

// Request and reply offsets.
constexpr std::size_t kStyleWordsAt = 3;      // style reply: 21 words from here
constexpr std::size_t kRowKeycodesAt = 4;     // keycode row request and reply
constexpr std::size_t kKeycodeAt = 5;         // single keycode request and reply
constexpr std::size_t kRowKeycodesOnWire = 30;

// Style word fields.
constexpr int kVerticalShift = 11;
constexpr int kVerticalMask = 0x1F;
constexpr int kHorizontalShift = 4;
constexpr int kHorizontalMask = 0x7F;
constexpr int kSizeMask = 0x0F;
constexpr double kQuartersPerKey = 4.0;

int command(KeyCommand c) { return byteOf(c); }

// Bytes 4-63 as 30 words, of which the first 21 belong to the matrix row.
std::vector<std::uint16_t> keycodeRow(ByteView r) {
  Bytes bytes(kRowKeycodesOnWire * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = at(r, kRowKeycodesAt + i);
  return firstRow(u16leArray(bytes));
}
}  // namespace

namespace keyProtocol {

std::string keyStyleType(int ratio) {
  if (ratio == kKnobSize) return "knob";
  // The upper bound matters only for direct callers, since decodeKeyStyle masks the code to 0-15;
  // a ratio of 16 gives "key".
  if (ratio >= kFirstScreenSize && ratio <= kSizeMask) return "screen";
  return "key";
}

KeyStyle decodeKeyStyle(std::uint16_t word) {
  KeyStyle s;
  // Positions are stored in quarter keys, and dividing by a double keeps the fraction. The word
  // 0x2843 splits into 5, 4 and 3, which gives row 1.25, col 1.0 and ratio 3, a "key".
  s.row = ((word >> kVerticalShift) & kVerticalMask) / kQuartersPerKey;
  s.col = ((word >> kHorizontalShift) & kHorizontalMask) / kQuartersPerKey;
  s.ratio = word & kSizeMask;
  s.type = keyStyleType(s.ratio);
  return s;
}

hid::OutReport getKeyLayoutStylePack(int row) {
  // No address bytes are named for the reply here, and KeyLayoutStyle has no row field, so the
  // caller has to remember which row it asked for.
  return buildReport({kGroup, command(KeyCommand::GetKeyLayoutStyle), row});
}

KeyLayoutStyle keyLayoutStyleResult(ByteView r) {
  // The 61 bytes from byte 3 read as pairs; only the first 21 words are positions.
  Bytes bytes(kReportSize - kStyleWordsAt);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = at(r, kStyleWordsAt + i);
  KeyLayoutStyle out;
  for (std::uint16_t word : firstRow(u16leArray(bytes))) out.keyLayoutStyle.push_back(decodeKeyStyle(word));
  return out;
}

hid::OutReport getKeyLayoutPack(int layer, int row) {
  return hid::echoing(buildReport({kGroup, command(KeyCommand::GetKeyLayout), layer, row}), {2, 3});
}

hid::OutReport setKeyLayoutPack(int layer, int row, std::span<const std::uint32_t> keycodes) {
  std::vector<int> values = {kGroup, command(KeyCommand::SetKeyLayout), layer, row};
  for (std::uint32_t code : keycodes) {
    // The low byte goes first: keycode 0x1234 is appended as 0x34, 0x12.
    const auto pair = u16le(code);
    values.insert(values.end(), pair.begin(), pair.end());
  }
  // Past byte 63 dropped: at most 30 codes.
  return hid::echoing(buildReport(std::span<const int>(values)), {2, 3});
}

KeyLayoutRow keyLayoutResult(ByteView r) { return {at(r, 2), at(r, 3), keycodeRow(r)}; }

hid::OutReport getKeyCodePack(int layer, int row, int col) {
  return hid::echoing(buildReport({kGroup, command(KeyCommand::GetKeyCode), layer, row, col}), {2, 3, 4});
}

hid::OutReport setKeyCodePack(int layer, int row, int col, std::uint32_t keycode) {
  const auto pair = u16le(keycode);
  return hid::echoing(buildReport({kGroup, command(KeyCommand::SetKeyCode), layer, row, col, pair[0], pair[1]}),
                      {2, 3, 4});
}

KeyCodeEntry keyCodeResult(ByteView r) {
  return {at(r, 2), at(r, 3), at(r, 4), readU16le(at(r, kKeycodeAt), at(r, kKeycodeAt + 1))};
}

hid::OutReport getDefaultKeyLayoutPack(int system, int fn, int row) {
  // System 1 with fn 2 packs to 0x12, which getDefaultKeyLayoutResult splits back into 1 and 2.
  // Keep fn within 0-15: a 16 would spill into the high nibble and read back as another system.
  return hid::echoing(buildReport({kGroup, command(KeyCommand::GetKeyLayoutDefault), (system << 4) | fn, row}),
                      {2, 3});
}

DefaultKeyLayoutRow getDefaultKeyLayoutResult(ByteView r) {
  const int packed = at(r, 2);
  return {packed >> 4, packed & 0x0F, at(r, 3), keycodeRow(r)};
}

}  // namespace keyProtocol

}  // namespace quorvex::proto
