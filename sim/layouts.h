#pragma once
// The key layouts and factory Fn layers the virtual keyboard models are built from.
#include "sim/key_layout.h"

namespace quorvex::sim::layouts {

// ANSI full size, 104 keys.
const KeyLayout& fullSize104();
// ANSI tenkeyless, 87 keys.
const KeyLayout& tenkeyless87();
// ISO 75 % with a rotary knob at the right end of the function row: 83 keys and the knob.
const KeyLayout& iso75Knob();
// ANSI 65 % (68 keys) with a screen beside the number row; matrix row 0 holds nothing.
const KeyLayout& compact68Screen();

// Windows to Mac on the main layer: Alt and GUI change places.
const KeycodeMap& macModifierSwap();
// Fn1 layer of every model: media keys on F1-F12, lighting on the arrows, Win lock.
const KeycodeMap& standardFn1();
// Fn1 layer of wireless models: the standard one plus link selection on 1-5 and battery on B.
const KeycodeMap& wirelessFn1();

}  // namespace quorvex::sim::layouts
