#pragma once
// The packaged user interface: every file of the UI build, Brotli-compressed, compiled into the
// executable and looked up by its path. Read-only.
#include <cstddef>
#include <deque>
#include <memory>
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

// A UI build read from a directory at start (`quorvex --ui-dir DIR`, for working on the interface
// without rebuilding the host). The table points into `storage`.
struct AssetDirectory {
  std::deque<std::string> storage;  // keys and compressed bytes
  AssetTable table;
};
// Every regular file under `dir`, keyed "/relative/path". Throws std::runtime_error when `dir`
// cannot be read, holds no index.html, or holds more than 256 MiB.
std::unique_ptr<AssetDirectory> loadAssetDirectory(const std::string& dir);

// What the host serves: the table set with useAssets, else the packaged one.
const AssetTable& servedAssets();
// `table` must outlive every later servedAssets() call; null returns to the packaged table.
void useAssets(const AssetTable* table);

// The entry's file, decompressed. Throws std::runtime_error for corrupt data.
std::string decompressAsset(const AssetEntry& entry);

}  // namespace quorvex::host
