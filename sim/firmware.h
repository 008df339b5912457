#pragma once
// The firmware of a virtual keyboard: one handler per command group it answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorvex::sim {

class VirtualKeyboard;

// What every command group's firmware shares: the current profile and OS mode. Each group keeps
// its own stored settings (per profile where the keyboard keeps them per profile) in its handler.
struct CommonFirmwareState {
  int profile = 0;  // 0-3
  int osMode = 0;   // 0 Windows, 1 Mac

  // A factory reset of `scope` (a RestoreScope value; 0 is everything) reaches every group that
  // registered here; each restores what the scope covers.
  using ResetHandler = std::function<void(std::uint8_t scope)>;
  void onFactoryReset(ResetHandler handler) { resetHandlers_.push_back(std::move(handler)); }
  void factoryReset(std::uint8_t scope) const {
    for (const auto& h : resetHandlers_) h(scope);
  }

 private:
  std::vector<ResetHandler> resetHandlers_;
};

// True when a reset of `scope` covers the group restored by `own` (also a RestoreScope value).
constexpr bool resetCovers(std::uint8_t scope, std::uint8_t own) { return scope == 0 || scope == own; }

// Installs the handler of every command group the keyboard's model answers.
void installFirmware(VirtualKeyboard& keyboard);

// One per command group, each in its own source file.
void installGlobalFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installThreeModeFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installHandleFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installKeyFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installPerformanceFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installHigherKeyFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installMacroFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installLightingFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installDisplayerFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installVoiceFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
void installTouchFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);
// Answered by the application firmware (the switch into the boot loader) and by the boot loader
// (image chunks, validation, the switch back).
void installSystemFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common);

}  // namespace quorvex::sim
