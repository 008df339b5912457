#pragma once
// Builds a configuration document by reading the opened keyboard afresh: every position's
// keycodes on the four layers for both OS modes (switching the keyboard to the other mode and
// back), performance and advanced key of every key, all macros, the lighting of every area with
// its per-key colours, and the system entry, versions and serial.
#include <nlohmann/json.hpp>

#include "device/sdk/device_sdk.h"

namespace quorvex::services {

// The inner document. Progress records {step "export", current, total, percentage} follow the
// reads. Any failed read fails the export with "导出文件失败: <cause>"; the keyboard is put back in
// its OS mode before that when the failure came while it was in the other one.
Awaitable<nlohmann::json> buildConfigDocument(sdk::DeviceSdk& sdk, sdk::ProgressFn progress = {});

// The advanced-key record of a key from a getHigherKey result (null or {row, col, mode, data}).
nlohmann::json advancedKeysRecord(const nlohmann::json& higherKey, int keyValue);

}  // namespace quorvex::services
