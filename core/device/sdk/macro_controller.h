#pragma once
// Macros: mode records and event pages, one exchange each, and the whole-macro transfers built
// on them (every macro read at once, one macro written whole). The group's operations by name are
// in operations/macro_operations.h.
#include <string>
#include <vector>

#include "device/protocol/macro_protocol.h"
#include "device/sdk/device_base.h"
#include "device/sdk/progress.h"

namespace quorvex::sdk {

// The number of macros assumed when the keyboard has not said (its macro space query).
inline constexpr int kDefaultMacroCount = 16;

struct MacroEntry {
  proto::MacroModeRecord record;
  // Every event of the macro's pages, 15 per page: the trailing empty events of the last page stay.
  std::vector<proto::MacroEvent> data;
  std::string name() const { return "Macro" + std::to_string(record.macroId); }
};

struct AllMacros {
  std::vector<MacroEntry> macroData;  // in macro-number order
  int currentMacroNum = 0;            // the sum of every macro's actNum
};

// One macro as the editor saves it. actNum is the number of actions; the hold modes (4, 5) are
// written with repNum 65535 whatever is given.
struct MacroWrite {
  int macroId = 0;
  int mode = 0;
  int repNum = 1;
  std::vector<proto::MacroEvent> actions;
};

class MacroController {
 public:
  explicit MacroController(DeviceBase& base) : base_(base) {}

  Awaitable<proto::MacroModeRecord> getMacroMode(int macroId);
  Awaitable<proto::MacroModeRecord> setMacroMode(proto::MacroModeRecord record);
  Awaitable<proto::MacroPage> getMacroData(int macroId, int offset);
  // Fails before sending for an event the word cannot carry or more than 15 events.
  Awaitable<proto::MacroPage> setMacroData(int macroId, int offset, std::vector<proto::MacroEvent> actions);

  // Reads the mode record of macros 0..macroCount-1 (16 when macroCount is 0 or less), then their
  // pages; progress (step "read", pages done of all pages) follows every page. Any failed
  // exchange fails the whole read.
  Awaitable<AllMacros> getMacroAllData(int macroCount, ProgressSink progress = {});
  // Writes the mode record (valid) and then every page, with progress (step "write", pages done of
  // the macro's pages) after each page. A page holding an event the word cannot carry is not sent; the other pages
  // still are, and the write then fails with that event's refusal. A failed exchange fails it at
  // once. The result is the mode record of the keyboard's reply.
  Awaitable<proto::MacroModeRecord> setMacroAllData(MacroWrite macro, ProgressSink progress = {});

 private:
  DeviceBase& base_;
};

}  // namespace quorvex::sdk
