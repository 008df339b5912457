#pragma once
// Firmware update group (8): the whole update of a keyboard, and its single requests.
//
// An update switches the keyboard into its boot loader, waits for it to come back on the bus,
// writes the image in 56-byte chunks, has it validated and switches back. While it runs the
// connection monitor treats the keyboard's leaving and returning as part of the update (its
// upgrade flags), and the device base reopens the returning keyboard under the session's id.
#include <optional>

#include "device/frame/report.h"
#include "device/sdk/device_base.h"
#include "device/sdk/progress.h"

namespace quorvex::sdk {

// Waits after each switch, for the keyboard to restart and enumerate again.
struct UpgradeDelays {
  int toBootDelay = 6000;
  int toAppDelay = 3000;
};

inline constexpr const char* kNotInBootMode = "Device is not in boot mode";
inline constexpr const char* kValidationFailed = "Vali Failed";
inline constexpr const char* kEmptyImage = "The firmware image is empty";
inline constexpr const char* kImageTooLarge = "The firmware image is larger than the keyboard can hold";

// Where an update left the keyboard, as far as the program knows.
enum class KeyboardState { Application, BootLoader, Unknown };
const char* keyboardStateName(KeyboardState state);  // "application", "bootLoader", "unknown"

class SystemController {
 public:
  explicit SystemController(DeviceBase& base) : base_(base) {}
  // Runs the whole update. Progress records {current, total, percentage, updateStatus} follow
  // every step. true when the keyboard was found again in its application firmware; no value when
  // it could not be found after a switch (the last progress step says which: noDevice or
  // APPNoDevice). Fails with kNotInBootMode, kValidationFailed or an exchange's failure.
  Awaitable<std::optional<bool>> upgrade(proto::Bytes image, ProgressSink progress = {}, UpgradeDelays delays = {});
  Awaitable<proto::Bytes> appToBoot();
  Awaitable<proto::Bytes> bootToApp();
  // Clears both upgrade flags of the connection monitor.
  void resetUpgradeStatus();
  // Where the last update (finished, failed or refused) left the keyboard.
  KeyboardState keyboardState() const { return state_; }
  // Whether the last update wrote an image that the keyboard then validated.
  bool imageWritten() const { return written_; }

 private:
  Awaitable<std::optional<bool>> runUpgrade(const proto::Bytes& image, const ProgressSink& progress,
                                            UpgradeDelays delays);
  // Lists the permitted keyboards as during an update and makes sure the session's keyboard is
  // open; false when none is there.
  Awaitable<bool> findKeyboardAgain();
  Awaitable<void> writeImage(const proto::Bytes& image, const ProgressSink& progress);

  DeviceBase& base_;
  KeyboardState state_ = KeyboardState::Unknown;
  bool written_ = false;
};

}  // namespace quorvex::sdk
