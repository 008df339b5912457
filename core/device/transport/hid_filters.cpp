/*
 * Loads keyboard filter lists from the device catalog and tests HID interfaces against them, each
 * list being read once, on first use.
 */
#include "device/transport/hid_filters.h"

#include <algorithm>

#include "device/catalog.h"

namespace quorvex::hid {

bool HidFilter::matches(const HidDeviceInfo& info) const {
  if (vendorId >= 0 && info.vendorId != vendorId) return false;
  if (productId >= 0 && info.productId != productId) return false;
  if (usagePage < 0 && usage < 0) return true;
  // Page and usage must match within the same collection: one collection with the right page and
  // another with the right usage do not add up. An interface without collections fails here.
  return std::any_of(info.collections.begin(), info.collections.end(), [&](const HidCollection& c) {
    return (usagePage < 0 || c.usagePage == usagePage) && (usage < 0 || c.usage == usage);
  });
}

namespace {
std::vector<HidFilter> loadFilters(const char* key) {
  std::vector<HidFilter> out;
  for (const auto& f : deviceCatalog().at(key)) {
    out.push_back({f.at("vendorId").get<int>(), f.at("productId").get<int>(), f.at("usagePage").get<int>(),
                   f.at("usage").get<int>()});
  }
  return out;
}
}  // namespace

const std::vector<HidFilter>& permissionFilters() {
  // If a catalog key is missing, at() throws and the static stays uninitialised, so the next call
  // loads again.
  static const std::vector<HidFilter> filters = loadFilters("permissionFilters");
  return filters;
}

const std::vector<HidFilter>& knownProducts() {
  static const std::vector<HidFilter> products = loadFilters("knownProducts");
  return products;
}

bool matchesAny(const std::vector<HidFilter>& filters, const HidDeviceInfo& info) {
  return std::any_of(filters.begin(), filters.end(), [&](const HidFilter& f) { return f.matches(info); });
}

}  // namespace quorvex::hid
