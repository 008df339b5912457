#pragma once
// Lighting keys of the virtual keyboards, for tests and demos: what the user does with Fn and the
// lighting keys on the keyboard itself.
namespace quorvex::sim {

class VirtualKeyboard;

enum class LightingKey {
  Toggle,      // switches the key matrix's lighting off, or on again (both lights of a double-lighting keyboard)
  NextEffect,  // the next effect, back to the first after the last
  Brighter,    // luminance up 10, at most 100
  Dimmer,      // luminance down 10, at least 0
  Faster,      // speed up 10, at most 100
  Slower,      // speed down 10, at least 0
  NextColour,  // the next palette entry, back to the first after the eighth
};

// Presses a lighting key: the key matrix's base block of the current profile changes, and the
// keyboard reports the new block unasked, as it does for a read of it (5 1 0 0, then the block).
// False when the keyboard answers no lighting commands (a boot loader).
bool pressLightingKey(VirtualKeyboard& keyboard, LightingKey key);

}  // namespace quorvex::sim
