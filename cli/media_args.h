#pragma once
// Files and progress records of the screen and voice commands.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "device/frame/report.h"

namespace quorvex::cli {

// The file's bytes, at most `limit` of them; nullopt after writing the reason to `err`.
std::optional<proto::Bytes> readMediaFile(const std::string& path, std::uint64_t limit, std::ostream& err);
// Writes `bytes` to `path` through a temporary file beside it, so that a failure leaves any
// earlier file as it was; false after writing the reason to `err`.
bool writeMediaFile(const std::string& path, proto::ByteView bytes, std::ostream& err);
// A progress record with its step renamed: the printer draws `isWriting` records as a bar.
nlohmann::json renamedStep(const nlohmann::json& record, const std::string& step);

}  // namespace quorvex::cli
