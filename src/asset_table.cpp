#include "src/asset_table.h"

#include <algorithm>

#include "src/brotli_codec.h"

namespace quorvex::host {

AssetTable::AssetTable(std::vector<AssetEntry> entries) : entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end(), [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::string decompressAsset(const AssetEntry& entry) { return brotliDecompress(entry.brotli, entry.size); }

}  // namespace quorvex::host
