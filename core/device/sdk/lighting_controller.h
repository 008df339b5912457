#pragma once
// Lighting group (5): base blocks, palette, colour correction and per-LED tables.
//
// Requests are records as the lighting page holds them ({area, config, data, lamp}; LED tables as
// lists of rows of {R, G, B, isCustom}). Reads that the page polls (the base block and the LED
// tables) hand a failed exchange back as {error: text} instead of failing; the other block
// operations fail with the exchange's failure.
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "device/protocol/lighting_protocol.h"
#include "device/sdk/device_base.h"
#include "device/sdk/operation_registry.h"

namespace quorvex::sdk {

class LightingController {
 public:
  explicit LightingController(DeviceBase& base) : base_(base) {}

  // {area, config}: the base record, decoded with `lamp`; {error} when the exchange failed.
  Awaitable<nlohmann::json> getLightingBase(nlohmann::json request, std::string lamp = std::string(proto::kSingleLighting));
  // {area, config, data, lamp}: the reply as a base record, decoded with `lamp`.
  Awaitable<nlohmann::json> setLightingBase(nlohmann::json request, std::string lamp = std::string(proto::kSingleLighting));
  Awaitable<nlohmann::json> getLightingPalette(nlohmann::json request);
  Awaitable<nlohmann::json> setLightingPalette(nlohmann::json request);
  Awaitable<nlohmann::json> getLightingColorCorrection(nlohmann::json request);
  Awaitable<nlohmann::json> setLightingColorCorrection(nlohmann::json request);

  // The Keyboard area's 6 x 21 table as shown; {error} when an exchange failed.
  Awaitable<nlohmann::json> getLightingCustom();
  // A decoration area's rows x cols table as shown; {error} when an exchange failed.
  Awaitable<nlohmann::json> getDecorate1Custom(std::string area, std::size_t rows, std::size_t cols);
  // {area, data: LED table}: queues the Keyboard table's 9 page writes at once and returns the
  // number written once every page has its reply. A page that fails is logged and the whole
  // write then fails naming how many pages the keyboard took; nothing retries it.
  Awaitable<std::size_t> setLightingCustom(nlohmann::json request);
  // The same for a decoration area: one page per 15 entries of the table.
  Awaitable<std::size_t> setDecorate1Custom(nlohmann::json request);
  // {area, data: LED table}: one unacknowledged packet per 15 LEDs, in order. A packet the
  // transport does not take stops the stream and fails the call.
  Awaitable<void> setLightingDirectDrive(nlohmann::json request);

  // Adds this command group's facade operations.
  void registerOperations(OperationRegistry& registry);

 private:
  Awaitable<nlohmann::json> readTable(std::string area, std::size_t rows, std::size_t cols, std::size_t pages);
  Awaitable<std::size_t> writePages(nlohmann::json request, std::size_t pages);

  DeviceBase& base_;
};

}  // namespace quorvex::sdk
