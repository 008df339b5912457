// Screen of the virtual keyboard: the image slots' flash, the slot being written and the boot slot.
#include "sim/displayer_firmware.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "device/protocol/codecs.h"
#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

// Besides being a status, this takes the place of the command byte when a keyboard without image
// slots is asked for its screen information.
constexpr std::uint8_t kRefused = 255;
constexpr std::uint8_t kDone = 0;
// The first three offsets are for the transfer request, the next three for a chunk. Both start at
// byte 2, so an offset has meaning only together with its command.
constexpr std::size_t kSlotAt = 2;
constexpr std::size_t kCountAt = 3;
constexpr std::size_t kSizeAt = 4;
constexpr std::size_t kAddressAt = 2;
constexpr std::size_t kLengthAt = 6;
constexpr std::size_t kDataAt = 8;
// With 64-byte reports this is 64 - 8 = 56 bytes of image data.
constexpr std::size_t kChunkSize = proto::kReportSize - kDataAt;

struct ScreenStore {
  ScreenSpec screen;
  std::vector<ScreenSlotContents> slots;
  std::optional<std::size_t> writing;  // the slot of the last accepted GIF request
  int bootSlot = 0;
};

// The store of every keyboard with the firmware installed, for the read accessors. An entry dies
// with its keyboard (the keyboard's handler owns the store); a keyboard made at the same address
// later replaces it when its firmware is installed.
std::mutex registryMutex;
std::map<const VirtualKeyboard*, std::weak_ptr<ScreenStore>>& registry() {
  static std::map<const VirtualKeyboard*, std::weak_ptr<ScreenStore>> stores;
  return stores;
}

// The lock covers the lookup only. The returned pointer keeps the store alive for the caller, and
// it is null both for an unknown keyboard and for one whose store has gone.
std::shared_ptr<ScreenStore> storeOf(const VirtualKeyboard& keyboard) {
  const std::lock_guard lock(registryMutex);
  const auto it = registry().find(&keyboard);
  return it == registry().end() ? nullptr : it->second.lock();
}

// Returns bytes, not a number of pages: 0 stays 0, 1 byte becomes one full page, and one byte more
// than a page becomes two. The 64-bit sum keeps a size near the 32-bit limit from wrapping to a
// small result.
std::uint64_t pagesFor(std::uint32_t frameSize) {
  return (std::uint64_t{frameSize} + kScreenFlashPage - 1) / kScreenFlashPage * kScreenFlashPage;
}

// The callers here pass the same value for echoed and statusAt, so the status directly follows the
// echoed bytes and the rest stays zero.
proto::Report reply(const proto::Report& request, std::size_t echoed, std::size_t statusAt, std::uint8_t status) {
  proto::Report r{};
  std::copy_n(request.begin(), echoed, r.begin());
  r[statusAt] = status;
  return r;
}

proto::Report info(const ScreenStore& store) {
  const int group = proto::byteOf(proto::CommandGroup::Displayer);
  if (store.slots.empty()) return proto::buildReport({group, kRefused});
  return proto::buildReport({group, proto::byteOf(proto::DisplayerCommand::Info), store.screen.type, store.screen.slots});
}

proto::Report startTransfer(ScreenStore& store, const proto::Report& request) {
  const std::size_t slot = request[kSlotAt];
  const int count = request[kCountAt];
  const std::uint32_t size = proto::u32leAt(request, kSizeAt);
  const std::uint64_t needed = pagesFor(size) * static_cast<std::uint64_t>(count);
  // Tested before anything changes, so a refused request keeps the slot's old image and the
  // current write target. It also bounds the allocation below, as count and size come straight
  // from the request.
  if (slot >= store.slots.size() || needed > screenSlotCapacity(store.screen.slots)) {
    return reply(request, kCountAt, kCountAt, kRefused);
  }
  // The old image is dropped at once, before the first chunk arrives. Bytes that no chunk covers
  // keep the value 0xFF.
  store.slots[slot] = {count, size, proto::Bytes(static_cast<std::size_t>(needed), 0xFF)};
  store.writing = slot;
  return reply(request, kCountAt, kCountAt, kDone);
}

proto::Report writeChunk(ScreenStore& store, const proto::Report& request) {
  // Widened to 64 bits so that address + length cannot wrap: 0xFFFFFFFF plus 56 stays large and is
  // refused below.
  const std::uint64_t address = proto::u32leAt(request, kAddressAt);
  const std::size_t length = proto::u16leAt(request, kLengthAt);
  // Without an accepted transfer there is no slot to write to, and a length above kChunkSize would
  // read beyond the end of the request.
  if (!store.writing || length > kChunkSize) return reply(request, kDataAt, kDataAt, kRefused);
  proto::Bytes& flash = store.slots[*store.writing].flash;
  // A chunk that ends exactly at the end of the flash is accepted. Chunks may come in any order or
  // overlap, since no write position is kept.
  if (address + length > flash.size()) return reply(request, kDataAt, kDataAt, kRefused);
  std::copy_n(request.begin() + kDataAt, length, flash.begin() + static_cast<std::ptrdiff_t>(address));
  return reply(request, kDataAt, kDataAt, kDone);
}

proto::Report setBoot(ScreenStore& store, const proto::Report& request) {
  const std::size_t slot = request[kSlotAt];
  // Only the index is checked, so a slot without an image can become the boot slot.
  if (slot >= store.slots.size()) return reply(request, kSlotAt + 1, kSlotAt + 1, kRefused);
  store.bootSlot = static_cast<int>(slot);
  return reply(request, kSlotAt + 1, kSlotAt + 1, kDone);
}

std::vector<proto::Report> answer(ScreenStore& store, const proto::Report& request) {
  using proto::DisplayerCommand;
  switch (static_cast<DisplayerCommand>(request[proto::kCommandByte])) {
    case DisplayerCommand::Info:
      return {info(store)};
    case DisplayerCommand::GIF:
      return {startTransfer(store, request)};
    case DisplayerCommand::UpgradeFlash:
      return {writeChunk(store, request)};
    case DisplayerCommand::bootAnimation:
      return {setBoot(store, request)};
    // Gets no reply, just like a command byte that matches no case.
    case DisplayerCommand::ImageResources:
      break;
  }
  return {};
}

}  // namespace

// Returns a copy, so chunks written later do not show in it.
std::optional<ScreenSlotContents> screenSlotContents(const VirtualKeyboard& keyboard, int slot) {
  const auto store = storeOf(keyboard);
  if (!store || slot < 0 || static_cast<std::size_t>(slot) >= store->slots.size()) return std::nullopt;
  return store->slots[static_cast<std::size_t>(slot)];
}

std::optional<int> screenBootSlot(const VirtualKeyboard& keyboard) {
  const auto store = storeOf(keyboard);
  // A keyboard without slots gives no value, which keeps it apart from one that boots from slot 0.
  if (!store || store->slots.empty()) return std::nullopt;
  return store->bootSlot;
}

void installDisplayerFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>&) {
  auto store = std::make_shared<ScreenStore>();
  store->screen = keyboard.model().screen;
  store->slots.resize(store->screen.slots);
  {
    const std::lock_guard lock(registryMutex);
    // Nothing removes an entry when its keyboard goes, so dead ones are swept at each
    // installation.
    std::erase_if(registry(), [](const auto& entry) { return entry.second.expired(); });
    // Installing again on the same keyboard points the accessors at a new store with fresh slots.
    registry()[&keyboard] = store;
  }
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Displayer),
                           [store](VirtualKeyboard&, const proto::Report& request) { return answer(*store, request); });
}

}  // namespace quorvex::sim
