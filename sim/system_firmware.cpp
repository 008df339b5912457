// Firmware update group (8) of the virtual keyboard.
//
// Application firmware:
//   8 1      ^ 8 1      then restarts into the boot loader
//   8 4      ^ 8 4      (already running the application: nothing else happens)
// Boot loader:
//   8 1      ^ 8 1      (already there)
//   8 2 off(4 LE) len(2 LE) data   ^ 8 2 off len    a chunk at offset 0 starts a new image
//   8 3      ^ 8 3 ok   1 when the image is whole and passes checkFirmwareImage, else 2
//   8 4      ^ 8 4 ok   1: installs the validated image and restarts into the application;
//                       0: no validated image, stays in the boot loader
#include <algorithm>
#include <optional>
#include <vector>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "device/protocol/system_protocol.h"
#include "sim/firmware.h"
#include "sim/firmware_image.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

using proto::FirmwareUpgradeCommand;
using proto::Report;

constexpr std::size_t kOffsetAt = 2;
constexpr std::size_t kLengthAt = 6;
constexpr std::size_t kDataAt = 8;
constexpr std::size_t kMaxChunk = proto::kReportSize - kDataAt;
// The flash the boot loader may write.
constexpr std::size_t kFlashSize = proto::kFirmwareCapacity;
constexpr std::uint8_t kValid = 1;
constexpr std::uint8_t kInvalid = 2;

struct BootLoaderState {
  std::vector<std::uint8_t> image;
  std::vector<bool> written;
  bool overflow = false;  // a chunk went past the flash or was malformed
  std::optional<std::array<std::uint8_t, 4>> validated;

  void erase() {
    image.clear();
    written.clear();
    overflow = false;
    validated.reset();
  }

  void write(const Report& q) {
    const std::uint32_t offset = proto::u32leAt(q, kOffsetAt);
    const std::size_t length = proto::u16leAt(q, kLengthAt);
    if (offset == 0) erase();
    validated.reset();
    if (length > kMaxChunk || offset + length > kFlashSize) {
      overflow = true;
      return;
    }
    const std::size_t end = offset + length;
    if (image.size() < end) {
      image.resize(end, 0xFF);
      written.resize(end, false);
    }
    std::copy_n(q.begin() + kDataAt, length, image.begin() + offset);
    std::fill_n(written.begin() + static_cast<std::ptrdiff_t>(offset), length, true);
  }

  bool validate() {
    const bool whole = !overflow && std::all_of(written.begin(), written.end(), [](bool w) { return w; });
    validated = whole ? checkFirmwareImage(image) : std::nullopt;
    return validated.has_value();
  }
};

Report echo(const Report& q, std::size_t bytes) {
  Report r{};
  std::copy_n(q.begin(), bytes, r.begin());
  return r;
}

std::vector<Report> answer(BootLoaderState& s, VirtualKeyboard& kb, const Report& q) {
  const bool boot = kb.inBootLoader();
  switch (static_cast<FirmwareUpgradeCommand>(q[proto::kCommandByte])) {
    case FirmwareUpgradeCommand::AppToBoot:
      if (!boot) {
        s.erase();
        kb.restartInto(kBootLoaderRunMode);
      }
      return {echo(q, 2)};
    case FirmwareUpgradeCommand::Flash:
      if (!boot) return {};
      s.write(q);
      return {echo(q, kDataAt)};
    case FirmwareUpgradeCommand::ValiDate: {
      if (!boot) return {};
      Report r = echo(q, 2);
      r[2] = s.validate() ? kValid : kInvalid;
      return {r};
    }
    case FirmwareUpgradeCommand::BootToApp: {
      Report r = echo(q, 2);
      if (!boot) return {r};
      if (s.validated) {
        kb.setAppVersion(*s.validated);
        kb.restartInto(0);
        s.erase();
        r[2] = 1;
      }
      return {r};
    }
  }
  return {};
}

}  // namespace

void installSystemFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>&) {
  auto state = std::make_shared<BootLoaderState>();
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::FirmwareUpgrade),
                           [state](VirtualKeyboard& kb, const Report& q) { return answer(*state, kb, q); });
}

}  // namespace quorvex::sim
