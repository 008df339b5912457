// Advanced keys of the virtual keyboard: per profile, one binding per key position, stored as the
// write report carried it (mode byte and fields) and answered back verbatim. A position never
// written, or cleared, reads as NONE. Any row and column are taken: the firmware does not check
// them against its matrix.
#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

constexpr std::size_t kRowAt = 2;
constexpr std::size_t kColAt = 3;
constexpr std::size_t kBindingAt = 4;  // mode byte, then the fields
constexpr std::size_t kProfiles = 4;

using Binding = std::array<std::uint8_t, proto::kReportSize - kBindingAt>;
using Position = std::pair<std::uint8_t, std::uint8_t>;

struct HigherKeyStore {
  std::array<std::map<Position, Binding>, kProfiles> profiles;
};

std::vector<proto::Report> answer(HigherKeyStore& store, int profile, const proto::Report& request) {
  const int access = request[proto::kCommandByte];
  const bool write = access == proto::byteOf(proto::ReadWrite::Write);
  if (!write && access != proto::byteOf(proto::ReadWrite::Read)) return {};
  auto& bindings = store.profiles[static_cast<std::size_t>(profile) % kProfiles];
  const Position key{request[kRowAt], request[kColAt]};
  if (write) {
    Binding binding{};
    std::copy(request.begin() + kBindingAt, request.end(), binding.begin());
    if (binding[0] == proto::byteOf(proto::HigherKeyType::NONE)) {
      bindings.erase(key);
    } else {
      bindings[key] = binding;
    }
  }
  proto::Report reply{};
  std::copy_n(request.begin(), kBindingAt, reply.begin());
  if (auto it = bindings.find(key); it != bindings.end()) {
    std::copy(it->second.begin(), it->second.end(), reply.begin() + kBindingAt);
  }
  return {reply};
}

}  // namespace

void installHigherKeyFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common) {
  auto store = std::make_shared<HigherKeyStore>();
  common->onFactoryReset([store](std::uint8_t scope) {
    if (resetCovers(scope, proto::byteOf(proto::RestoreScope::HigherKey))) *store = HigherKeyStore{};
  });
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::HigherKey),
                           [store, common](VirtualKeyboard&, const proto::Report& request) {
                             return answer(*store, common->profile, request);
                           });
}

}  // namespace quorvex::sim
