/*
 * Answers key layout requests from two sources: the model's fixed geometry and factory keycodes,
 * and a mutable table of stored keycodes. Installation creates the table and shares it between a
 * factory reset callback, which refills it, and a group handler, which builds a short-lived
 * KeyFirmware for each request. That object locates the addressed row or key under the current
 * profile and OS mode, stores if asked, then builds the reply from what the table holds. An
 * address outside the bounds becomes a null pointer, which ends up as an echo with zero keycodes.
 */
#include <memory>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/key_state.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

using proto::KeyCommand;

// Request and reply offsets.
constexpr std::size_t kRowLayerAt = 2;   // row requests: layer (or packed system/layer), row
constexpr std::size_t kRowAt = 3;
constexpr std::size_t kRowCodesAt = 4;
constexpr std::size_t kStyleRowAt = 2;   // style request: row
// A style request has no layer byte, so its words start one byte earlier than the keycodes of a
// row.
constexpr std::size_t kStyleWordsAt = 3;
constexpr std::size_t kKeyLayerAt = 2;   // single key: layer, row, col, keycode
constexpr std::size_t kKeyRowAt = 3;
constexpr std::size_t kKeyColAt = 4;
constexpr std::size_t kKeyCodeAt = 5;
constexpr std::size_t kCodesOnWire = 30;

// A position inside the matrix, on a layer and OS mode that exist.
struct Where {
  int system = 0;
  int layer = 0;
  int row = 0;
  int col = 0;
};

bool inMatrix(const Where& w) {
  return w.system >= 0 && w.system < kSystemCount && w.layer >= 0 && w.layer < kLayerCount && w.row >= 0 &&
         w.row < static_cast<int>(kMatrixRows) && w.col >= 0 && w.col < static_cast<int>(kMatrixCols);
}

// Indexes the geometry unchecked, so callers must have validated row and column first. Only the
// size code in the low four bits decides.
bool hasKey(const KeyboardModel& model, int row, int col) { return (model.geometry[row][col] & 0x0F) != 0; }

// An out-of-range profile, such as 4, falls back to 0. inMatrix does not check the profile, so
// this alone keeps the table index in bounds.
int currentProfile(const CommonFirmwareState& common) {
  return common.profile >= 0 && common.profile < KeyState::kProfiles ? common.profile : 0;
}

// The request's first bytes (group, sub-command and the echoed parameters), zeros after them.
proto::Report echo(const proto::Report& request, std::size_t count) {
  proto::Report r{};
  std::copy_n(request.begin(), count, r.begin());
  return r;
}

// Writes the 21 codes of a row from byte 4; the remaining nine words of the reply stay zero.
proto::Report rowReply(const proto::Report& request, const KeycodeRow* codes) {
  proto::Report r = echo(request, kRowCodesAt);
  if (codes == nullptr) return r;
  for (std::size_t c = 0; c < kMatrixCols; ++c) proto::putU16le(r, kRowCodesAt + 2 * c, (*codes)[c]);
  return r;
}

class KeyFirmware {
 public:
  // The OS mode is taken unclamped because inMatrix rejects a bad one later. Both values are
  // copied, so an instance serves one request and is not kept.
  KeyFirmware(const KeyboardModel& model, KeyState& state, const CommonFirmwareState& common)
      : model_(model), state_(state), system_(common.osMode), profile_(currentProfile(common)) {}

  std::vector<proto::Report> answer(const proto::Report& q) {
    switch (static_cast<KeyCommand>(q[proto::kCommandByte])) {
      case KeyCommand::GetKeyLayoutStyle: return {style(q)};
      case KeyCommand::GetKeyLayout: return {rowReply(q, storedRow(q))};
      case KeyCommand::SetKeyLayout: return {setRow(q)};
      case KeyCommand::GetKeyCode: return {keyReply(q)};
      case KeyCommand::SetKeyCode: return {setKey(q)};
      case KeyCommand::GetKeyLayoutDefault: return {rowReply(q, defaultRow(q))};
    }
    return {};
  }

 private:
  proto::Report style(const proto::Report& q) const {
    proto::Report r = echo(q, kStyleWordsAt);
    const int row = q[kStyleRowAt];
    if (row >= static_cast<int>(kMatrixRows)) return r;
    for (std::size_t c = 0; c < kMatrixCols; ++c) proto::putU16le(r, kStyleWordsAt + 2 * c, model_.geometry[row][c]);
    return r;
  }

  // The stored row of the current profile and OS mode, or nullptr outside the matrix.
  KeycodeRow* storedRow(const proto::Report& q) {
    // The row lookup has no column; 0 is passed just to satisfy the bounds check.
    const Where w{system_, q[kRowLayerAt], q[kRowAt], 0};
    return inMatrix(w) ? &state_.keycodes[profile_][w.system][w.layer][w.row] : nullptr;
  }

  const KeycodeRow* defaultRow(const proto::Report& q) const {
    // The layer byte also carries the OS mode here, so the current mode plays no part: 0x12 reads
    // system 1, layer 2, while 0x20 gives system 2 and is rejected.
    const Where w{q[kRowLayerAt] >> 4, q[kRowLayerAt] & 0x0F, q[kRowAt], 0};
    return inMatrix(w) ? &model_.defaultKeycodes[w.system][w.layer][w.row] : nullptr;
  }

  proto::Report setRow(const proto::Report& q) {
    KeycodeRow* codes = storedRow(q);
    if (codes != nullptr) {
      const int row = q[kRowAt];
      for (std::size_t c = 0; c < kMatrixCols; ++c) {
        // Hosts send a code for every column; skipping the keyless ones keeps their stored value
        // at 0.
        if (!hasKey(model_, row, static_cast<int>(c))) continue;
        (*codes)[c] = proto::u16leAt(q, kRowCodesAt + 2 * c);
      }
    }
    // Replies from the table after the write, so the host sees what was kept, not what it sent.
    return rowReply(q, codes);
  }

  // The stored keycode slot of a single-key request, or nullptr outside the matrix.
  std::uint16_t* storedKey(const proto::Report& q) {
    const Where w{system_, q[kKeyLayerAt], q[kKeyRowAt], q[kKeyColAt]};
    return inMatrix(w) ? &state_.keycodes[profile_][w.system][w.layer][w.row][w.col] : nullptr;
  }

  proto::Report keyReply(const proto::Report& q) {
    proto::Report r = echo(q, kKeyCodeAt);
    if (const std::uint16_t* code = storedKey(q)) proto::putU16le(r, kKeyCodeAt, *code);
    return r;
  }

  proto::Report setKey(const proto::Report& q) {
    std::uint16_t* code = storedKey(q);
    // The null test must come first: it proves row and column are in range before hasKey indexes
    // with them.
    if (code != nullptr && hasKey(model_, q[kKeyRowAt], q[kKeyColAt])) {
      *code = proto::u16leAt(q, kKeyCodeAt);
    }
    return keyReply(q);
  }

  const KeyboardModel& model_;
  KeyState& state_;
  int system_;
  int profile_;
};

}  // namespace

KeyState::KeyState(const KeyboardModel& model) { keycodes.fill(model.defaultKeycodes); }

std::vector<proto::Report> answerKeyGroup(const KeyboardModel& model, KeyState& state,
                                          const CommonFirmwareState& common, const proto::Report& request) {
  return KeyFirmware(model, state, common).answer(request);
}

void installKeyFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common) {
  auto state = std::make_shared<KeyState>(keyboard.model());
  // Assigns through the shared pointer, so the handler sees the refilled table at once. The model
  // is captured by reference and must outlive this callback.
  common->onFactoryReset([state, &model = keyboard.model()](std::uint8_t scope) {
    if (resetCovers(scope, proto::byteOf(proto::RestoreScope::Layout))) *state = KeyState(model);
  });
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::LayoutAndKey),
                           [state, common](VirtualKeyboard& kb, const proto::Report& request) {
                             return answerKeyGroup(kb.model(), *state, *common, request);
                           });
}

}  // namespace quorvex::sim
