#include "device/sdk/lighting_controller.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "device/protocol/enums.h"
#include "device/sdk/record_args.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/pending.h"

namespace quorvex::sdk {

namespace lp = proto::lightingProtocol;
using nlohmann::json;

namespace {

constexpr int kMaxTableSide = 255;  // the area query reports rows and columns in one byte each
constexpr std::size_t kMaxPages = 256;  // page numbers travel in one byte
constexpr const char* kTooManyLeds = "An LED table holds at most 3840 LEDs (256 pages)";

json failureValue(const std::string& what) { return json{{"error", what}}; }

std::string areaName(const json& request) {
  const auto it = request.find("area");
  return it != request.end() && it->is_string() ? it->get<std::string>()
                                                : std::string(proto::enumName(proto::LightingArea::Keyboard));
}

// The request record of argument 1 with its area as a name: an area may be given by name or by
// number, and is the Keyboard area when absent. An area the keyboard cannot have is refused, so
// that a misspelt name never writes the key matrix's settings.
json requestArg(const json& args, const Operation& op) {
  json record = argAt<json>(args, 0, op);
  if (!record.is_object()) badArguments(op, 0, "is not a record");
  const auto it = record.find("area");
  if (it == record.end() || it->is_null()) {
    record["area"] = proto::enumName(proto::LightingArea::Keyboard);
  } else if (it->is_string()) {
    if (!proto::enumValue(proto::LightingAreaTable, it->get<std::string>())) {
      badArguments(op, 0, "names no lighting area: \"" + it->get<std::string>() + "\"");
    }
  } else if (it->is_number_integer()) {
    const auto name = proto::enumName(proto::LightingAreaTable, it->get<int>());
    if (!name) badArguments(op, 0, "names no lighting area: " + it->dump());
    record["area"] = std::string(*name);
  } else {
    badArguments(op, 0, "field area is not an area name");
  }
  return record;
}

std::string lampArg(const json& args, std::size_t i, const Operation& op) {
  return argAt<std::string>(args, i, op, std::string(proto::kSingleLighting));
}

std::size_t sideOf(const json& record, const char* field, const Operation& op) {
  const auto it = record.find(field);
  if (it == record.end() || !it->is_number_integer()) badArguments(op, 0, std::string("field ") + field + " is not a whole number");
  const auto v = it->get<std::int64_t>();
  if (v < 0 || v > kMaxTableSide) badArguments(op, 0, std::string("field ") + field + " is out of range 0-255");
  return static_cast<std::size_t>(v);
}

const json& tableOf(const json& request) {
  static const json kEmpty = json::array();
  const auto it = request.find("data");
  return it == request.end() || it->is_null() ? kEmpty : *it;
}

// One page write in the queue; its reply is not needed.
Awaitable<void> writePage(DeviceBase& base, hid::OutReport report) {
  Request request{std::move(report)};
  co_await base.sendData(std::move(request));
}

}  // namespace

Awaitable<json> LightingController::getLightingBase(json request, std::string lamp) {
  hid::OutReport report = lp::getLightingBaseProtocol(request);
  std::string failure;
  try {
    Request send{std::move(report)};
    const proto::Bytes reply = co_await base_.sendData(std::move(send));
    co_return proto::lightingBaseData(reply, lamp);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  logLine("Lighting base of " + areaName(request) + " not read: " + failure);
  co_return failureValue(failure);
}

Awaitable<json> LightingController::setLightingBase(json request, std::string lamp) {
  Request send{lp::setLightingBaseProtocol(request)};
  const proto::Bytes reply = co_await base_.sendData(std::move(send));
  co_return proto::lightingBaseData(reply, lamp);
}

Awaitable<json> LightingController::getLightingPalette(json request) {
  co_return co_await base_.sendProtocol(lp::getLightingPaletteProtocol(request), proto::lightingPaletteData);
}

Awaitable<json> LightingController::setLightingPalette(json request) {
  co_return co_await base_.sendProtocol(lp::setLightingPaletteProtocol(request), proto::lightingPaletteData);
}

Awaitable<json> LightingController::getLightingColorCorrection(json request) {
  co_return co_await base_.sendProtocol(lp::getLightingColorCorrectionProtocol(request),
                                        proto::lightingColorCorrectionData);
}

Awaitable<json> LightingController::setLightingColorCorrection(json request) {
  co_return co_await base_.sendProtocol(lp::setLightingColorCorrectionProtocol(request),
                                        proto::lightingColorCorrectionData);
}

Awaitable<json> LightingController::getLightingCustom() {
  std::string area(proto::enumName(proto::LightingArea::Keyboard));
  co_return co_await readTable(std::move(area), proto::kKeyboardLightingRows, proto::kKeyboardLightingCols,
                               proto::kKeyboardLightingPages);
}

Awaitable<json> LightingController::getDecorate1Custom(std::string area, std::size_t rows, std::size_t cols) {
  const std::size_t pages = proto::lightingPageCount(rows * cols);
  if (pages > kMaxPages) throw DeviceError(kTooManyLeds);
  co_return co_await readTable(std::move(area), rows, cols, pages);
}

Awaitable<json> LightingController::readTable(std::string area, std::size_t rows, std::size_t cols,
                                              std::size_t pages) {
  json table = json::array();
  for (std::size_t r = 0; r < rows; ++r) table.push_back(json::array());
  std::size_t row = 0;
  std::size_t page = 0;
  std::string failure;
  try {
    // Stops as soon as every row is full: the last page's surplus entries are never asked for
    // again and no page past the table is requested.
    for (; page < pages && row < rows; ++page) {
      const json entries = co_await base_.sendProtocol(lp::getLightingCustom(area, page), proto::lightingCustomData);
      for (const json& entry : entries) {
        if (row >= rows) break;
        table[row].push_back(entry);
        if (table[row].size() == cols) ++row;
      }
    }
    co_return table;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  logLine("Lighting table of " + area + " not read at page " + std::to_string(page) + ": " + failure);
  co_return failureValue(failure);
}

Awaitable<std::size_t> LightingController::setLightingCustom(json request) {
  co_return co_await writePages(std::move(request), proto::kKeyboardLightingPages);
}

Awaitable<std::size_t> LightingController::setDecorate1Custom(json request) {
  const std::size_t pages = proto::lightingPageCount(proto::flattenLedTable(tableOf(request)).size());
  co_return co_await writePages(std::move(request), pages);
}

Awaitable<std::size_t> LightingController::writePages(json request, std::size_t pages) {
  if (pages > kMaxPages) throw DeviceError(kTooManyLeds);
  // Every page is built before any is queued: a malformed table sends nothing.
  std::vector<hid::OutReport> reports;
  for (std::size_t page = 0; page < pages; ++page) reports.push_back(lp::getLightingCustomProtocol(request, page));
  const std::string area = areaName(request);
  // Every page is queued at once, so whatever the caller sends meanwhile is served after the
  // table; the result waits for the pages' own replies, so it tells what the keyboard took and
  // nothing is left in the queue unseen when the caller (a command line about to exit) moves on.
  struct Outcome {
    std::size_t open = 0;
    std::size_t written = 0;
    std::string firstFailure;
    Pending<bool> done;
  };
  auto outcome = std::make_shared<Outcome>();
  outcome->open = pages;
  if (pages == 0) co_return 0;
  for (std::size_t page = 0; page < pages; ++page) {
    asio::co_spawn(base_.executor(), writePage(base_, reports[page]), [area, page, outcome](std::exception_ptr e) {
      if (!e) {
        ++outcome->written;
      } else {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          logLine("Lighting page " + std::to_string(page) + " of " + area + " not written: " + ex.what());
          if (outcome->firstFailure.empty()) outcome->firstFailure = ex.what();
        }
      }
      if (--outcome->open == 0) outcome->done.resolve(true);
    });
  }
  co_await outcome->done.wait();
  if (outcome->written < pages) {
    throw DeviceError("Only " + std::to_string(outcome->written) + " of " + std::to_string(pages) +
                      " lighting pages of " + area + " were written: " + outcome->firstFailure);
  }
  co_return outcome->written;
}

Awaitable<void> LightingController::setLightingDirectDrive(json request) {
  const std::string area = areaName(request);
  const std::vector<json> leds = proto::flattenLedTable(tableOf(request));
  for (std::size_t first = 0, packet = 0; first < leds.size(); first += proto::kLedsPerPage, ++packet) {
    const std::size_t end = std::min(leds.size(), first + proto::kLedsPerPage);
    const std::vector<json> entries(leds.begin() + static_cast<std::ptrdiff_t>(first),
                                    leds.begin() + static_cast<std::ptrdiff_t>(end));
    const hid::OutReport report = lp::setLightingDirectDrive(area, entries, packet);
    try {
      base_.sendDataNoResponse(report.bytes);
    } catch (const std::exception& e) {
      logLine("Direct drive packet " + std::to_string(packet) + " (LEDs " + std::to_string(first) + "-" +
              std::to_string(end - 1) + ") of " + area + " not sent: " + e.what());
      throw;
    }
  }
  co_return;
}

void LightingController::registerOperations(OperationRegistry& registry) {
  constexpr const char* kBase = "{area, open, mode, luminance, speed, direction, selectStaticColor}";
  addOperation(registry, *this, "getLightingBase",
               "({area, config: \"Base\"}, lamp?: \"SingleLighting\" (default) | \"DoubleLighting\")",
               "{area, open, mode, luminance, speed, direction, selectStaticColor} | {error: text}",
               [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 std::string lamp = lampArg(args, 1, op);
                 co_return co_await c.getLightingBase(std::move(request), std::move(lamp));
               });
  addOperation(registry, *this, "setLightingBase",
               "({area, config: \"Base\", data: {open, mode, luminance, speed, direction, selectStaticColor}, lamp}, "
               "lamp?: decodes the reply, \"SingleLighting\" (default) | \"DoubleLighting\")",
               kBase, [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 std::string lamp = lampArg(args, 1, op);
                 co_return co_await c.setLightingBase(std::move(request), std::move(lamp));
               });
  addOperation(registry, *this, "getLightingPalette", "({area, config: \"Palette\"})",
               "{staticColors: 8 x {R, G, B, H}}", [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 co_return co_await c.getLightingPalette(std::move(request));
               });
  addOperation(registry, *this, "setLightingPalette",
               "({area, config: \"Palette\", data: {staticColors: up to 15 {R, G, B, H}}})",
               "{staticColors: 8 x {R, G, B, H}}", [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 co_return co_await c.setLightingPalette(std::move(request));
               });
  addOperation(registry, *this, "getLightingColorCorrection", "({area, config: \"ColorCorrection\"})", "{R, G, B}",
               [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 co_return co_await c.getLightingColorCorrection(std::move(request));
               });
  addOperation(registry, *this, "setLightingColorCorrection",
               "({area, config: \"ColorCorrection\", data: {R, G, B}})", "{R, G, B}",
               [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 co_return co_await c.setLightingColorCorrection(std::move(request));
               });
  addOperation(registry, *this, "getLightingCustom", "() (the Keyboard area)",
               "6 rows of 21 {R, G, B, isCustom} | {error: text}",
               [](LightingController& c, json, Operation) -> Awaitable<json> { co_return co_await c.getLightingCustom(); });
  addOperation(registry, *this, "setLightingCustom", "({area, protocol: \"Custom\", data: rows of {R, G, B, isCustom}})",
               "{pages: 9}, once every page is written; fails when a page was not",
               [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 const std::size_t pages = co_await c.setLightingCustom(std::move(request));
                 co_return json{{"pages", pages}};
               });
  addOperation(registry, *this, "getDecorate1Custom", "({rows, cols, area})",
               "rows x cols {R, G, B, isCustom} | {error: text}",
               [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 const json request = requestArg(args, op);
                 const std::size_t rows = sideOf(request, "rows", op);
                 const std::size_t cols = sideOf(request, "cols", op);
                 std::string area = areaName(request);
                 co_return co_await c.getDecorate1Custom(std::move(area), rows, cols);
               });
  addOperation(registry, *this, "setDecorate1Custom",
               "({area, protocol: \"Custom\", data: rows of {R, G, B, isCustom}})",
               "{pages: one per 15 entries}, once every page is written; fails when a page was not",
               [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 const std::size_t pages = co_await c.setDecorate1Custom(std::move(request));
                 co_return json{{"pages", pages}};
               });
  addOperation(registry, *this, "setLightingDirectDrive",
               "({area, data: rows of {R, G, B, isCustom}}, {rows, cols}?: {6, 21})", "{rows, cols} as given",
               [](LightingController& c, json args, Operation op) -> Awaitable<json> {
                 json request = requestArg(args, op);
                 json size = argAt<json>(args, 1, op, json{{"rows", proto::kKeyboardLightingRows},
                                                           {"cols", proto::kKeyboardLightingCols}});
                 if (!size.is_object()) badArguments(op, 1, "is not a record {rows, cols}");
                 co_await c.setLightingDirectDrive(std::move(request));
                 co_return json{{"rows", size.value("rows", json(proto::kKeyboardLightingRows))},
                                {"cols", size.value("cols", json(proto::kKeyboardLightingCols))}};
               });
}

}  // namespace quorvex::sdk
