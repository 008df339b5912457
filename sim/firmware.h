#pragma once
// The firmware of a virtual keyboard: one handler per command group it answers.
namespace quorvex::sim {

class VirtualKeyboard;

// Installs the handler of every command group the keyboard's model answers.
void installFirmware(VirtualKeyboard& keyboard);

}  // namespace quorvex::sim
