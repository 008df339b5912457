/*
 * Moves macros as a mode record plus pages of up to 15 events. The single-exchange methods build a
 * report and decode its reply; the two whole-macro methods run such exchanges one after another
 * and report progress page by page. Both start with mode records: a read needs their actNum to
 * know how many pages to ask for, and a write gives the number of actions before sending them.
 */
#include "device/sdk/macro_controller.h"

#include <optional>
#include <utility>

#include "util/errors.h"

namespace quorvex::sdk {

namespace mp = proto::macroProtocol;

namespace {

constexpr int kHoldRepeatFirstMode = 4;

void notify(const ProgressSink& progress, int current, int total, const char* step) {
  if (total <= 0) return;
  report(progress, progressStep(step, static_cast<std::uint64_t>(current), static_cast<std::uint64_t>(total)));
}

}  // namespace

Awaitable<proto::MacroModeRecord> MacroController::getMacroMode(int macroId) {
  co_return co_await base_.sendProtocol(mp::macroMode(macroId), mp::macroModeRecData);
}

Awaitable<proto::MacroModeRecord> MacroController::setMacroMode(proto::MacroModeRecord record) {
  co_return co_await base_.sendProtocol(mp::setMacroMode(record), mp::macroModeRecData);
}

Awaitable<proto::MacroPage> MacroController::getMacroData(int macroId, int offset) {
  co_return co_await base_.sendProtocol(mp::macroData(macroId, offset), mp::macroRecData);
}

Awaitable<proto::MacroPage> MacroController::setMacroData(int macroId, int offset,
                                                          std::vector<proto::MacroEvent> actions) {
  hid::OutReport report = mp::setMacroData(macroId, offset, actions);
  co_return co_await base_.sendProtocol(std::move(report), mp::macroRecData);
}

Awaitable<AllMacros> MacroController::getMacroAllData(int macroCount, ProgressSink progress) {
  const int count = macroCount > 0 ? macroCount : kDefaultMacroCount;
  AllMacros all;
  int total = 0;
  // Mode records first, then pages: the order in which the wire would carry them anyway.
  for (int id = 0; id < count; ++id) {
    MacroEntry entry;
    entry.record = co_await getMacroMode(id);
    // Summed over the macros before the first page is read, so progress has its full total from
    // the start.
    total += proto::macroPageCount(static_cast<std::size_t>(entry.record.actNum));
    all.currentMacroNum += entry.record.actNum;
    all.macroData.push_back(std::move(entry));
  }
  int done = 0;
  for (MacroEntry& entry : all.macroData) {
    const int pages = proto::macroPageCount(static_cast<std::size_t>(entry.record.actNum));
    for (int page = 0; page < pages; ++page) {
      const proto::MacroPage read = co_await getMacroData(entry.record.macroId, page);
      entry.data.insert(entry.data.end(), read.macros.begin(), read.macros.end());
      notify(progress, ++done, total, "read");
    }
  }
  co_return all;
}

Awaitable<proto::MacroModeRecord> MacroController::setMacroAllData(MacroWrite macro, ProgressSink progress) {
  const int repNum = macro.mode >= kHoldRepeatFirstMode ? proto::kMacroHoldRepeat : macro.repNum;
  const proto::MacroModeRecord record{macro.macroId, true, static_cast<int>(macro.actions.size()), repNum, macro.mode};
  const proto::MacroModeRecord written = co_await setMacroMode(record);
  const int pages = proto::macroPageCount(macro.actions.size());
  std::optional<DeviceError> refused;
  for (int page = 0; page < pages; ++page) {
    const auto from = macro.actions.begin() + page * static_cast<std::ptrdiff_t>(proto::kMacroEventsPerPage);
    // The last page stops at the end of the list: 20 actions put events 0 to 14 on page 0 and 15
    // to 19 on page 1.
    const auto to = page + 1 == pages ? macro.actions.end() : from + proto::kMacroEventsPerPage;
    std::optional<hid::OutReport> report;
    try {
      report = mp::setMacroData(macro.macroId, page, std::vector<proto::MacroEvent>(from, to));
    } catch (const DeviceError& e) {
      // Later refusals do not replace the first, which is thrown after the loop.
      if (!refused) refused = e;
    }
    if (report) {
      hid::OutReport send = *report;
      // Outside the try, so a failed exchange leaves at once and the remaining pages are not sent.
      co_await base_.sendProtocol(std::move(send), mp::macroRecData);
    }
    // A refused page counts as done, so progress still reaches the total.
    notify(progress, page + 1, pages, "write");
  }
  // By now the mode record and the accepted pages have been written; the throw undoes none of
  // them.
  if (refused) throw *refused;
  co_return written;
}

}  // namespace quorvex::sdk
