/*
 * Holds files as compressed entries sorted by key, and can build such a table from a directory.
 * The table stores views, not bytes, so loadAssetDirectory puts the keys and compressed data in
 * storage that it returns together with the table.
 */
#include "src/asset_table.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "src/brotli_codec.h"

namespace quorvex::host {

AssetTable::AssetTable(std::vector<AssetEntry> entries) : entries_(std::move(entries)) {
  // find does a binary search and depends on this order; with duplicate keys it is unspecified
  // which entry answers.
  std::sort(entries_.begin(), entries_.end(), [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

namespace {
constexpr std::uintmax_t kDirectoryLimit = 256ull << 20;
}  // namespace

std::unique_ptr<AssetDirectory> loadAssetDirectory(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::canonical(dir, ec);
  if (ec || !fs::is_directory(root)) throw std::runtime_error("Cannot read the interface directory " + dir);
  auto out = std::make_unique<AssetDirectory>();
  std::vector<AssetEntry> entries;
  std::uintmax_t total = 0;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_regular_file follows links, so the second test is what keeps linked files out.
    if (!it->is_regular_file() || it->is_symlink()) continue;
    // Counts uncompressed bytes before reading, so the file that crosses the limit is not loaded.
    total += it->file_size();
    if (total > kDirectoryLimit) throw std::runtime_error("The interface directory " + dir + " holds more than 256 MiB");
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("Cannot read " + it->path().string());
    // The entry keeps views of these strings. A deque leaves existing elements in place when it
    // grows at the end; a vector would move them and could leave the views dangling.
    const std::string& key = out->storage.emplace_back("/" + it->path().lexically_relative(root).generic_string());
    const std::string& packed = out->storage.emplace_back(brotliCompress(bytes, 5));
    entries.push_back({key, packed, bytes.size()});
  }
  // A failed step ends the loop just as the normal end does; without this check a partial table
  // would be returned.
  if (ec) throw std::runtime_error("Cannot read the interface directory " + dir + ": " + ec.message());
  out->table = AssetTable(std::move(entries));
  if (!out->table.find("/index.html")) throw std::runtime_error("The interface directory " + dir + " has no index.html");
  return out;
}

std::string decompressAsset(const AssetEntry& entry) { return brotliDecompress(entry.brotli, entry.size); }

}  // namespace quorvex::host
