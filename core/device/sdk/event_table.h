#pragma once
// The SDK event table: input reports named by their leading bytes and turned into events.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/frame/report.h"

namespace quorvex::sdk {

// Event names that pages use.
namespace SdkEvent {
inline constexpr const char* GETDEVICEINFO = "GETDEVICEINFO";
inline constexpr const char* INPUTREPORT = "INPUTREPORT";
inline constexpr const char* USBCHANGE = "usbChange";
inline constexpr const char* SWITCHCONFIG = "switchConfig";
inline constexpr const char* CUSTOMCOMMAND = "customCommand";
inline constexpr const char* LIGHTINGBASE = "lightingBase";
}  // namespace SdkEvent

struct EventRow {
  std::string_view key;   // pattern; "*" stands for one decimal number
  std::string_view name;  // event name
  std::function<nlohmann::json(proto::ByteView report, std::string_view lamp)> decode;
};

const std::vector<EventRow>& sdkEventTable();

// The report's key: byte 0; for group 5 bytes 0-3, for group 6 bytes 0, 1 and 4, for every other
// group bytes 0-2; joined with "-".
std::string reportKey(proto::ByteView report);
// False when no row can match a report of this group (spares building the key).
bool groupHasEvents(std::uint8_t group);
// The row for a key: an exact key first, else the first row whose pattern matches.
const EventRow* findEventRow(std::string_view key);
// The key under which handlers of an event name are stored: the row's key for a table event,
// the name itself otherwise.
std::string eventKeyForName(std::string_view name);

}  // namespace quorvex::sdk
