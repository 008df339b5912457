/*
 * Turns a request path into a table entry and a content type. serveAsset normalises the path with
 * wantedKey, tries that key and its page variants in the table, and then asks contentTypeFor about
 * the entry found. The type comes from the extension first, then from the leading bytes, and
 * otherwise defaults to HTML. No state is kept between calls.
 */
#include "src/asset_server.h"

#include <array>
#include <utility>

#include "src/brotli_codec.h"

namespace quorvex::host {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" has size 3 and decodes to "A", while a cut "%4"
    // is copied through as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view extensionOf(std::string_view key) {
  const auto slash = key.rfind('/');
  // Cutting at the last slash first keeps a dot in a directory name out of it: "/v1.2/readme" has
  // no extension, "/v1.2/a.js" has ".js".
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// Types of the text formats and the others named by extension.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kByExtension{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".json", "application/json"},
    {".ico", "image/x-icon"},
    {".map", "application/json"},
}};

std::string_view sniff(std::string_view b) {
  // The magics are string views because some contain zero bytes; as plain C strings those would
  // end early, and an empty magic would match anything.
  auto at = [&](std::size_t offset, std::string_view magic) { return b.size() >= offset + magic.size() && b.substr(offset, magic.size()) == magic; };
  using namespace std::string_view_literals;
  if (at(0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (at(0, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (at(0, "GIF87a"sv) || at(0, "GIF89a"sv)) return "image/gif";
  if (at(0, "RIFF"sv) && at(8, "WEBP"sv)) return "image/webp";
  if (at(0, "RIFF"sv) && at(8, "WAVE"sv)) return "audio/wav";
  // Must come before the plain "ftyp" test, which would claim AVIF images as video.
  if (at(4, "ftypavif"sv)) return "image/avif";
  if (at(4, "ftyp"sv)) return "video/mp4";
  if (at(0, "\x1a\x45\xdf\xa3"sv)) return "video/webm";
  if (at(0, "OggS"sv)) return "audio/ogg";
  if (at(0, "ID3"sv)) return "audio/mpeg";
  if (at(0, "wOFF"sv)) return "font/woff";
  if (at(0, "wOF2"sv)) return "font/woff2";
  if (at(0, "OTTO"sv)) return "font/otf";
  if (at(0, "\x00\x01\x00\x00"sv) || at(0, "true"sv)) return "font/ttf";
  if (at(0, "\x00\x00\x01\x00"sv)) return "image/x-icon";
  if (at(0, "BM"sv)) return "image/bmp";
  return {};
}

}  // namespace

std::string wantedKey(std::string_view path) {
  // Done before decoding, so an escaped slash at the end ("%2F") is not removed here.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percentDecode(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string contentTypeFor(std::string_view key, std::string_view leadingBytes) {
  const std::string_view ext = extensionOf(key);
  for (const auto& [e, type] : kByExtension) {
    if (ext == e) return std::string(type);
  }
  // Not a text format: images, fonts and video say what they are in their first bytes.
  if (const std::string_view type = sniff(leadingBytes); !type.empty()) return std::string(type);
  return "text/html; charset=utf-8";
}

std::string contentTypeFor(const AssetEntry& entry) {
  const std::string_view ext = extensionOf(entry.key);
  for (const auto& [e, type] : kByExtension) {
    if (ext == e) return std::string(type);
  }
  // Entries with a listed extension have returned by now, so they are not decompressed for this.
  // Sixteen bytes are enough: the furthest test in sniff ends at byte 12.
  return contentTypeFor(entry.key, brotliDecompressPrefix(entry.brotli, 16));
}

ServedAsset serveAsset(const AssetTable& table, std::string_view path) {
  const std::string key = "/" + wantedKey(path);
  const AssetEntry* entry = table.find(key);
  // For "/docs/" the keys tried are "/docs", "/docs.html", "/docs/index.html" and "/index.html",
  // so an unknown path gets the start page, not an error.
  if (!entry) entry = table.find(key + ".html");
  if (!entry) entry = table.find(key + "/index.html");
  if (!entry) entry = table.find("/index.html");
  ServedAsset served;
  served.entry = entry;
  if (entry) served.contentType = contentTypeFor(*entry);
  return served;
}

}  // namespace quorvex::host
