/*
 * Exchanges lighting records with the keyboard through the device base and splits LED tables into
 * pages of 15 entries. Base block, palette and correction calls are single request and reply
 * exchanges. Table reads go page by page and refill rows from the flat entry stream; table writes
 * flatten the rows, queue their pages together and wait for the last reply. Direct drive flattens
 * in the same way but does not wait for replies. A table write that fails partway leaves the pages
 * already taken in place.
 */
#include "device/sdk/lighting_controller.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "util/errors.h"
#include "util/log.h"
#include "util/pending.h"

namespace quorvex::sdk {

namespace lp = proto::lightingProtocol;

namespace {

std::string areaName(proto::LightingArea area) { return std::string(proto::enumName(area)); }

// One page write in the queue; its reply is not needed.
Awaitable<void> writePage(DeviceBase& base, hid::OutReport report) {
  // The report is taken by value, so the spawned coroutine owns its bytes after the caller's loop
  // has moved on; base is a reference and must outlive it.
  Request request{std::move(report)};
  co_await base.sendData(std::move(request));
}

}  // namespace

Awaitable<proto::LightingBase> LightingController::getLightingBase(proto::LightingArea area, proto::LightingLamp lamp,
                                                                   proto::LightingDataKind block) {
  hid::OutReport report = lp::getLightingBaseProtocol(area, block);
  // Decoding is inside the try as well, so a reply that cannot be read as a base block is logged
  // like a failed exchange.
  try {
    Request send{std::move(report)};
    const proto::Bytes reply = co_await base_.sendData(std::move(send));
    co_return proto::lightingBaseData(reply, lamp);
  } catch (const std::exception& e) {
    logLine("Lighting base of " + areaName(area) + " not read: " + e.what());
    throw;
  }
}

Awaitable<proto::LightingBase> LightingController::setLightingBase(proto::LightingArea area,
                                                                   proto::LightingBaseSettings settings,
                                                                   proto::LightingLamp lamp,
                                                                   proto::LightingLamp replyLamp) {
  Request send{lp::setLightingBaseProtocol(area, settings, lamp)};
  const proto::Bytes reply = co_await base_.sendData(std::move(send));
  co_return proto::lightingBaseData(reply, replyLamp);
}

Awaitable<proto::LightingPalette> LightingController::getLightingPalette(proto::LightingArea area) {
  co_return co_await base_.sendProtocol(lp::getLightingPaletteProtocol(area), proto::lightingPaletteData);
}

Awaitable<proto::LightingPalette> LightingController::setLightingPalette(proto::LightingArea area,
                                                                         std::vector<proto::PaletteColor> colors) {
  // Built before the exchange, so a list that does not fit is refused with nothing sent.
  hid::OutReport report = lp::setLightingPaletteProtocol(area, colors);
  co_return co_await base_.sendProtocol(std::move(report), proto::lightingPaletteData);
}

Awaitable<proto::ColorCorrection> LightingController::getLightingColorCorrection(proto::LightingArea area) {
  co_return co_await base_.sendProtocol(lp::getLightingColorCorrectionProtocol(area), proto::lightingColorCorrectionData);
}

Awaitable<proto::ColorCorrection> LightingController::setLightingColorCorrection(proto::LightingArea area,
                                                                                 proto::ColorCorrection color) {
  co_return co_await base_.sendProtocol(lp::setLightingColorCorrectionProtocol(area, color),
                                        proto::lightingColorCorrectionData);
}

Awaitable<proto::LedTable> LightingController::getLightingCustom() {
  co_return co_await readTable(proto::LightingArea::Keyboard, proto::kKeyboardLightingRows,
                               proto::kKeyboardLightingCols, proto::kKeyboardLightingPages);
}

Awaitable<proto::LedTable> LightingController::getDecorate1Custom(proto::LightingArea area, std::size_t rows,
                                                                  std::size_t cols) {
  // Rounded up to whole pages: a 6 x 21 table has 126 LEDs and needs 9 pages, the last one partly
  // filled.
  const std::size_t pages = proto::lightingPageCount(rows * cols);
  proto::requireLightingPages(pages);
  co_return co_await readTable(area, rows, cols, pages);
}

Awaitable<proto::LedTable> LightingController::readTable(proto::LightingArea area, std::size_t rows, std::size_t cols,
                                                         std::size_t pages) {
  proto::LedTable table(rows);
  std::size_t row = 0;
  std::size_t page = 0;
  try {
    // Stops as soon as every row is full: the last page's surplus entries are never asked for
    // again and no page past the table is requested.
    for (; page < pages && row < rows; ++page) {
      const proto::LedRow entries =
          co_await base_.sendProtocol(lp::getLightingCustom(area, page), proto::lightingCustomData);
      for (const proto::LedColor& entry : entries) {
        // A 6 x 21 table takes 126 of the 135 entries in 9 pages; the other 9 are dropped here, as
        // table[row] would be past the end.
        if (row >= rows) break;
        // Entries fill the table in row order across page borders: with 21 columns, page 0 gives
        // row 0 its first 15 entries, and page 1 gives it the last 6 and row 1 its first 9.
        table[row].push_back(entry);
        if (table[row].size() == cols) ++row;
      }
    }
    co_return table;
  } catch (const std::exception& e) {
    logLine("Lighting table of " + areaName(area) + " not read at page " + std::to_string(page) + ": " + e.what());
    throw;
  }
}

Awaitable<std::size_t> LightingController::setLightingCustom(proto::LightingArea area, proto::LedTable table) {
  // The page count is fixed for the key matrix whatever the table holds, whereas
  // setDecorate1Custom counts pages from the LEDs it is given.
  co_return co_await writePages(area, proto::flattenLedTable(table), proto::kKeyboardLightingPages);
}

Awaitable<std::size_t> LightingController::setDecorate1Custom(proto::LightingArea area, proto::LedTable table) {
  proto::LedRow leds = proto::flattenLedTable(table);
  const std::size_t pages = proto::lightingPageCount(leds.size());
  co_return co_await writePages(area, std::move(leds), pages);
}

Awaitable<std::size_t> LightingController::writePages(proto::LightingArea area, proto::LedRow leds, std::size_t pages) {
  proto::requireLightingPages(pages);
  std::vector<hid::OutReport> reports;
  // Encoding the pages before the first is queued means a page that cannot be encoded fails the
  // call with nothing sent.
  for (std::size_t page = 0; page < pages; ++page) reports.push_back(lp::getLightingCustomProtocol(area, leds, page));
  const std::string name = areaName(area);
  // Every page is queued at once, so whatever the caller sends meanwhile is served after the
  // table; the result waits for the pages' own replies, so it tells what the keyboard took and
  // nothing is left in the queue unseen when the caller (a command line about to exit) moves on.
  struct Outcome {
    std::size_t open = 0;
    std::size_t written = 0;
    std::string firstFailure;
    Pending<bool> done;
  };
  // Shared by the completion handlers and this coroutine, so it stays alive until the last handler
  // has run.
  auto outcome = std::make_shared<Outcome>();
  outcome->open = pages;
  // With no page there is no handler to resolve done, and the wait below would not end.
  if (pages == 0) co_return 0;
  for (std::size_t page = 0; page < pages; ++page) {
    asio::co_spawn(base_.executor(), writePage(base_, reports[page]), [name, page, outcome](std::exception_ptr e) {
      if (!e) {
        ++outcome->written;
      } else {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          logLine("Lighting page " + std::to_string(page) + " of " + name + " not written: " + ex.what());
          if (outcome->firstFailure.empty()) outcome->firstFailure = ex.what();
        }
      }
      // A failed page counts down too, so the wait ends after the last outcome: with one failure
      // in 9 pages, open reaches 0 with written at 8, and the call throws.
      if (--outcome->open == 0) outcome->done.resolve(true);
    });
  }
  co_await outcome->done.wait();
  if (outcome->written < pages) {
    throw DeviceError("Only " + std::to_string(outcome->written) + " of " + std::to_string(pages) +
                      " lighting pages of " + name + " were written: " + outcome->firstFailure);
  }
  co_return outcome->written;
}

Awaitable<void> LightingController::setLightingDirectDrive(proto::LightingArea area, proto::LedTable table) {
  const std::string name = areaName(area);
  const proto::LedRow leds = proto::flattenLedTable(table);
  // For 126 LEDs this makes packets 0 to 8; the last starts at LED 120 and holds 6 entries.
  for (std::size_t first = 0, packet = 0; first < leds.size(); first += proto::kLedsPerPage, ++packet) {
    const std::size_t end = std::min(leds.size(), first + proto::kLedsPerPage);
    const std::span<const proto::LedColor> entries(leds.data() + first, end - first);
    const hid::OutReport report = lp::setLightingDirectDrive(area, entries, packet);
    try {
      base_.sendDataNoResponse(report.bytes);
    } catch (const std::exception& e) {
      logLine("Direct drive packet " + std::to_string(packet) + " (LEDs " + std::to_string(first) + "-" +
              std::to_string(end - 1) + ") of " + name + " not sent: " + e.what());
      throw;
    }
  }
  // With no co_await in the body, this statement is what makes the function a coroutine.
  co_return;
}

}  // namespace quorvex::sdk
