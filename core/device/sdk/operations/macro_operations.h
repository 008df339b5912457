#pragma once
// The macro group by name, and the JSON forms of its records. Each operation takes one argument:
//   getMacroMode(macroId | {macroId}), setMacroMode({macroId, mode, actNum, repNum, valid?}),
//   getMacroData({macroId, offset}), setMacroData({macroId, offset, actions}),
//   getMacroAllData(macroCount?) and setMacroAllData({macroId, mode?, repNum?, actions}), the two
//   whole-macro transfers with progress {current, total, percentage, step}.
#include <nlohmann/json.hpp>

#include "device/sdk/macro_controller.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/operations/args.h"
#include "device/sdk/operations/macro_json.h"

namespace quorvex::sdk {

void registerMacroOperations(OperationRegistry& registry, MacroController& controller);

// {macroName: "Macro<id>", ...mode record, data: events} per macro, and currentMacroNum.
nlohmann::json toJson(const AllMacros& all);

// An event record {status, delay, keyCode}; a missing field counts as 0. Values beyond the word's
// range stay beyond it, so that the word refuses them with its own message.
proto::MacroEvent macroEventFrom(const Arg& event);

// The readers of the two write requests: setMacroMode's {macroId, mode, actNum, repNum, valid?}
// and setMacroData's {macroId, offset, actions}. Numbers are whole; a fraction is refused.
proto::MacroModeRecord macroModeWriteOf(const Arg& record);
struct MacroPageWrite {
  int macroId = 0;
  int offset = 0;
  std::vector<proto::MacroEvent> actions;
};
MacroPageWrite macroPageWriteOf(const Arg& record);

}  // namespace quorvex::sdk
