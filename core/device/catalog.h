#pragma once
// Device data shared with the UI build (data/device_catalog.json): chooser filters, known
// products and protocol-version gates.
#include <nlohmann/json.hpp>

namespace quorvex {
const nlohmann::json& deviceCatalog();
}
