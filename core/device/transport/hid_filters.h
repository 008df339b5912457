#pragma once
// The chooser's permission filters and the list of known keyboard products.
#include <vector>

#include "device/transport/hid_backend.h"
#include "device/catalog_usage_pages.gen.h"

namespace quorvex::hid {

inline constexpr int kVendorUsage = 1;

// One chooser filter; -1 in a field matches anything.
struct HidFilter {
  int vendorId = -1;
  int productId = -1;
  int usagePage = -1;
  int usage = -1;
  bool matches(const HidDeviceInfo& info) const;
};

// The products the chooser offers.
const std::vector<HidFilter>& permissionFilters();
// Further known products of the family (vendor/product pairs on the wired vendor page).
const std::vector<HidFilter>& knownProducts();

bool matchesAny(const std::vector<HidFilter>& filters, const HidDeviceInfo& info);

}  // namespace quorvex::hid
