// Macros of the virtual keyboard: a store of 16 macros (960 events in all, as the keyboard's macro
// space query reports), each a mode record and its event pages kept as the write reports carried
// them. Pages never written read as empty events; a macro number past the store reads as an empty
// record and takes no writes. The store is the keyboard's, not a profile's.
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "device/protocol/enums.h"
#include "sim/firmware.h"
#include "sim/virtual_keyboard.h"

namespace quorvex::sim {
namespace {

constexpr std::size_t kMacroCount = 16;
constexpr std::size_t kIdAt = 2;
constexpr std::size_t kRecordAt = 3;   // valid, actNum(2), repNum(2), mode
constexpr std::size_t kRecordSize = 6;
constexpr std::size_t kPageAt = 3;
constexpr std::size_t kWordsAt = 4;

using Record = std::array<std::uint8_t, kRecordSize>;
using Words = std::array<std::uint8_t, proto::kReportSize - kWordsAt>;

struct StoredMacro {
  Record record{};
  std::map<std::uint8_t, Words> pages;
};

struct MacroStore {
  std::vector<StoredMacro> macros = std::vector<StoredMacro>(kMacroCount);
};

proto::Report head(const proto::Report& request, std::size_t bytes) {
  proto::Report reply{};
  std::copy_n(request.begin(), bytes, reply.begin());
  return reply;
}

proto::Report modeReply(MacroStore& store, const proto::Report& request, bool write) {
  proto::Report reply = head(request, kRecordAt);
  const std::size_t id = request[kIdAt];
  if (id >= store.macros.size()) return reply;
  Record& record = store.macros[id].record;
  if (write) std::copy_n(request.begin() + kRecordAt, kRecordSize, record.begin());
  std::copy(record.begin(), record.end(), reply.begin() + kRecordAt);
  return reply;
}

proto::Report pageReply(MacroStore& store, const proto::Report& request, bool write) {
  proto::Report reply = head(request, kWordsAt);
  const std::size_t id = request[kIdAt];
  if (id >= store.macros.size()) return reply;
  auto& pages = store.macros[id].pages;
  const std::uint8_t page = request[kPageAt];
  if (write) std::copy(request.begin() + kWordsAt, request.end(), pages[page].begin());
  if (auto it = pages.find(page); it != pages.end()) {
    std::copy(it->second.begin(), it->second.end(), reply.begin() + kWordsAt);
  }
  return reply;
}

std::vector<proto::Report> answer(MacroStore& store, const proto::Report& request) {
  using proto::MacroCommand;
  switch (static_cast<MacroCommand>(request[proto::kCommandByte])) {
    case MacroCommand::GetMacroMode:
      return {modeReply(store, request, false)};
    case MacroCommand::SetMacroMode:
      return {modeReply(store, request, true)};
    case MacroCommand::GetMacro:
      return {pageReply(store, request, false)};
    case MacroCommand::SetMacro:
      return {pageReply(store, request, true)};
  }
  return {};
}

}  // namespace

void installMacroFirmware(VirtualKeyboard& keyboard, const std::shared_ptr<CommonFirmwareState>& common) {
  auto store = std::make_shared<MacroStore>();
  common->onFactoryReset([store](std::uint8_t scope) {
    if (resetCovers(scope, proto::byteOf(proto::RestoreScope::Macro))) *store = MacroStore{};
  });
  keyboard.setGroupHandler(proto::byteOf(proto::CommandGroup::Macro),
                           [store](VirtualKeyboard&, const proto::Report& request) { return answer(*store, request); });
}

}  // namespace quorvex::sim
