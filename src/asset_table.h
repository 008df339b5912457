#pragma once
// The packaged user interface: every file of the UI build, Brotli-compressed, compiled into the
// executable and looked up by its path. Read-only.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::host {

struct AssetEntry {
  std::string_view key;     // path inside the packaged UI, beginning with "/", case-sensitive
  std::string_view brotli;  // the file's bytes, Brotli-compressed
  std::size_t size = 0;     // the uncompressed size
};

class AssetTable {
 public:
  AssetTable() = default;
  // The entries' bytes must outlive the table (static data in the executable, or test storage).
  explicit AssetTable(std::vector<AssetEntry> entries);

  // The entry with exactly this key, or null.
  const AssetEntry* find(std::string_view key) const;
  const std::vector<AssetEntry>& entries() const { return entries_; }

 private:
  std::vector<AssetEntry> entries_;  // sorted by key
};

// The table generated from the UI build at compile time.
const AssetTable& packagedAssets();

// The entry's file, decompressed. Throws std::runtime_error for corrupt data.
std::string decompressAsset(const AssetEntry& entry);

}  // namespace quorvex::host
