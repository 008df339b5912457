#pragma once
// Firmware of the LayoutAndKey command group (3) of a virtual keyboard: the model's key geometry
// and the keycodes it stores per profile, OS mode and layer, starting from the model's factory
// keycodes.
//
//   3 5 row                  ^ 3 5 row style(21 x u16 from byte 3)            the model's geometry
//   3 1 layer row            ^ 3 1 layer row keycode(30 x u16, columns 21-29 zero)
//   3 2 layer row codes(30)  ^ as 3 1, after storing columns 0-20
//   3 3 layer row col        ^ 3 3 layer row col keycode
//   3 4 layer row col code   ^ as 3 3, after storing
//   3 6 (system<<4|fn) row   ^ 3 6 (system<<4|fn) row keycode(30 x u16)       factory keycodes
//
// Keycodes are those of the current profile and OS mode (CommonFirmwareState). A position
// without a key (size code 0) always holds keycode 0 and ignores writes; a request for a layer,
// row, column or OS mode outside the matrix is echoed with zero keycodes and stores nothing.
// Other sub-commands get no reply.
#include <array>
#include <vector>

#include "device/frame/report.h"
#include "sim/firmware.h"
#include "sim/keyboard_model.h"

namespace quorvex::sim {

struct KeyState {
  static constexpr int kProfiles = 4;

  // Every profile starts with the model's factory keycodes.
  explicit KeyState(const KeyboardModel& model);

  // [profile][system][layer][row][col]
  std::array<DefaultKeycodes, kProfiles> keycodes{};
};

// The replies of the keyboard to one LayoutAndKey request.
std::vector<proto::Report> answerKeyGroup(const KeyboardModel& model, KeyState& state,
                                          const CommonFirmwareState& common, const proto::Report& request);

}  // namespace quorvex::sim
