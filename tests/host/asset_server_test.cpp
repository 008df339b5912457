/*
 * Follows a request path to the bytes and content type that are served. The fixture compresses a
 * few small files into a table; serveAsset finds the entry for a path, falling back to the start
 * page, and decompressAsset restores the file. Further tests cover the Brotli codec, the packaged
 * table and a table loaded from a directory. That last one switches the table served by the whole
 * process and has to switch it back before the loaded one goes away.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/asset_server.h"
#include "src/brotli_codec.h"

namespace quorvex::host {
namespace {

// A small table built the way the build tool builds the real one.
class AssetServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/index.html", "<!doctype html><title>QUORVEX</title>");
    add("/js/device.js", "export const filters = [];");
    add("/css/app.css", "body{}");
    add("/about.html", "<p>about</p>");
    add("/docs/index.html", "<p>docs</p>");
    // The length is given because the data contains zero bytes, which would otherwise end the
    // string. Eight signature bytes, four for the length and "IHDR" make 16.
    add("/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    add("/fonts/icons.woff2", "wOF2\0\1\0\0rest");
    add("/clips/dks.webm", std::string("\x1a\x45\xdf\xa3\x9f\x42\x86\x81", 8));
    add("/robots.txt", "User-agent: *\nAllow: /\n");
    add("/data.bin", "opaque");
    add("/Case.html", "<p>upper</p>");
    // The entries are made after the last add(), when the vectors have stopped growing. The
    // fixture keeps keys and packed data as members, so they live as long as the table.
    std::vector<AssetEntry> entries;
    for (std::size_t i = 0; i < keys_.size(); ++i) entries.push_back({keys_[i], packed_[i], sizes_[i]});
    table_ = AssetTable(entries);
  }
  // The three vectors run in parallel, one index per file, so all must be extended together. The
  // size stored is that of the unpacked data.
  void add(std::string key, std::string data) {
    keys_.push_back(std::move(key));
    packed_.push_back(brotliCompress(data));
    sizes_.push_back(data.size());
  }
  std::string keyFor(std::string_view path) {
    const ServedAsset served = serveAsset(table_, path);
    return served.entry ? std::string(served.entry->key) : "<none>";
  }

  std::vector<std::string> keys_, packed_;
  std::vector<std::size_t> sizes_;
  AssetTable table_;
};

// The exact key is tried first, then ".html", then "/index.html", and at last the start page.
// "/docs" has no key of its own and no "/docs.html", so it ends at "/docs/index.html". Paths with
// ".." are looked up as plain keys in the table, match nothing and get the start page. A decoded
// zero byte stays part of the key, which is why "/index.html%00" is not a direct match.
TEST_F(AssetServerTest, PathsResolveWithTheFallbacksInOrder) {
  const struct {
    std::string_view path;
    std::string_view key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/device", "/index.html"},
      {"/connect", "/index.html"},
      {"/connect/", "/index.html"},
      {"/js/device.js", "/js/device.js"},
      {"/js/device.js/", "/js/device.js"},    // one trailing "/" goes
      {"/about", "/about.html"},              // ".html" appended
      {"/docs", "/docs/index.html"},          // "/index.html" appended
      {"/docs/", "/docs/index.html"},
      {"/img/missing.png", "/index.html"},    // a missing file falls back to the start page
      {"/js/device%2Ejs", "/js/device.js"},   // percent-decoded
      {"/js%2Fdevice.js", "/js/device.js"},
      {"/case.html", "/index.html"},          // keys compare case included
      {"/Case", "/Case.html"},
      {"/%2e%2e/", "/index.html"},
      {"/..%2f..%2fetc%2fpasswd", "/index.html"},
      {"/%00", "/index.html"},
      {"/index.html%00", "/index.html"},
      {"/%zz%", "/index.html"},               // invalid escapes stay as they are
      {"/%", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(keyFor(c.path), c.key) << c.path;
  // A path of 100,001 characters takes the same fallback as a short unknown one.
  EXPECT_EQ(keyFor("/" + std::string(100000, 'a')), "/index.html");
}

// The leading slash goes as well, so "/" is the one path here that is replaced by a name. Of the
// two slashes ending "/a//" one stays. Decoding comes last: "%41" is "A", and a slash made from
// "%2F" is kept.
TEST_F(AssetServerTest, WantedKeyRemovesOneTrailingSlashBeforeDecoding) {
  EXPECT_EQ(wantedKey("/"), "index.html");
  EXPECT_EQ(wantedKey("/a//"), "a/");
  EXPECT_EQ(wantedKey("/a%2F"), "a/");  // the encoded slash is decoded after the trailing one went
  EXPECT_EQ(wantedKey("/%41b"), "Ab");
  EXPECT_EQ(wantedKey("/%00"), std::string(1, '\0'));
}

// The type belongs to the asset that is served, not to the path asked for: "/device" has no file,
// gets the start page and is therefore HTML.
TEST_F(AssetServerTest, ContentTypesByContentForMediaAndByExtensionOtherwise) {
  const struct {
    std::string_view path;
    std::string_view type;
  } cases[] = {
      {"/", "text/html; charset=utf-8"},
      {"/device", "text/html; charset=utf-8"},
      {"/js/device.js", "text/javascript; charset=utf-8"},
      {"/css/app.css", "text/css; charset=utf-8"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/logo.png", "image/png"},
      {"/fonts/icons.woff2", "font/woff2"},
      {"/clips/dks.webm", "video/webm"},
      {"/data.bin", "text/html; charset=utf-8"},  // unknown extension and content: a page
  };
  for (const auto& c : cases) EXPECT_EQ(serveAsset(table_, c.path).contentType, c.type) << c.path;
}

TEST(AssetContentType, ScriptsKeepTheirTypeWhateverTheyStartWith) {
  // A script whose text happens to begin like a binary signature is still a script.
  EXPECT_EQ(contentTypeFor("/js/a.js", "GIF89a = 1;"), "text/javascript; charset=utf-8");
  // The content "true;" starts with the same four letters as a known font signature, yet the
  // script extension decides.
  EXPECT_EQ(contentTypeFor("/js/a.mjs", "true;"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentTypeFor("/x.svg", "<svg/>"), "image/svg+xml");
  // Without an extension the first bytes decide, here the GIF signature.
  EXPECT_EQ(contentTypeFor("/img/pic", "GIF89a...."), "image/gif");
  EXPECT_EQ(contentTypeFor("/img/pic.jpg", "\xff\xd8\xff\xe0"), "image/jpeg");
  // The data starts with a zero byte, so the view needs its length of 4 or it would be empty.
  EXPECT_EQ(contentTypeFor("/font.ttf", std::string_view("\0\1\0\0", 4)), "font/ttf");
}

TEST_F(AssetServerTest, ServedBytesDecompressToTheFile) {
  const ServedAsset served = serveAsset(table_, "/robots.txt");
  ASSERT_NE(served.entry, nullptr);
  EXPECT_EQ(decompressAsset(*served.entry), "User-agent: *\nAllow: /\n");
}

// The fallback needs an "/index.html" in the table. Without one an unknown path gives a null
// entry, which callers must check before using it; direct matches still work.
TEST(AssetTableEdge, WithoutIndexNothingIsServed) {
  const std::string packed = brotliCompress("x");
  const AssetTable table({{"/a.js", packed, 1}});
  EXPECT_EQ(serveAsset(table, "/missing").entry, nullptr);
  EXPECT_NE(serveAsset(table, "/a.js").entry, nullptr);
}

TEST(BrotliCodec, CorruptAndTruncatedDataAreRefused) {
  const std::string data(5000, 'q');
  const std::string packed = brotliCompress(data);
  EXPECT_EQ(brotliDecompress(packed), data);
  // Half of a stream throws and does not return the part that could be unpacked, so a damaged
  // asset can't pass for a short one.
  EXPECT_THROW(brotliDecompress(packed.substr(0, packed.size() / 2)), std::runtime_error);
  EXPECT_THROW(brotliDecompress("not brotli at all"), std::runtime_error);
  // The prefix function stops at the limit, 4 of 5000 bytes here. On bad data it returns an empty
  // string where the full function throws.
  EXPECT_EQ(brotliDecompressPrefix(packed, 4), "qqqq");
  EXPECT_EQ(brotliDecompressPrefix("\xff\xff\xff", 4), "");
}

TEST(PackagedAssets, CarryTheStartPageAndTheCrawlerFile) {
  const AssetEntry* robots = packagedAssets().find("/robots.txt");
  ASSERT_NE(robots, nullptr);
  EXPECT_EQ(decompressAsset(*robots), "User-agent: *\nAllow: /\n");
  const ServedAsset index = serveAsset(packagedAssets(), "/");
  ASSERT_NE(index.entry, nullptr);
  // Just the title is searched for, so the rest of the page can change without breaking the test.
  EXPECT_NE(decompressAsset(*index.entry).find("<title>QUORVEX</title>"), std::string::npos);
}

// A UI build read from a directory: nested files keyed by their relative path, links left out,
// and a directory without index.html refused.
TEST(AssetDirectory, ServesTheFilesOfAUiBuild) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quorvex-ui-dir-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process number may have left behind, which would
  // upset the file count below.
  fs::remove_all(dir);
  fs::create_directories(dir / "assets");
  auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(dir / p, std::ios::binary) << text; };
  write("assets/app.js", "console.log(1)");
  // A link can be created whether or not its target exists, so the test doesn't depend on that
  // file being there.
  fs::create_symlink("/etc/hostname", dir / "linked.txt");
  // Must come before index.html is written: the directory holds a script and a link but no start
  // page yet.
  EXPECT_THROW(loadAssetDirectory(dir.string()), std::runtime_error);
  write("index.html", "<title>dev</title>");
  const auto loaded = loadAssetDirectory(dir.string());
  ASSERT_NE(loaded->table.find("/assets/app.js"), nullptr);
  EXPECT_EQ(decompressAsset(*loaded->table.find("/assets/app.js")), "console.log(1)");
  EXPECT_EQ(decompressAsset(*serveAsset(loaded->table, "/").entry), "<title>dev</title>");
  EXPECT_EQ(loaded->table.find("/linked.txt"), nullptr);
  // The two are the script and the start page; the link is not counted.
  EXPECT_EQ(loaded->table.entries().size(), 2u);
  // The same address comes back, so the table is used in place and not copied. It must stay alive
  // while selected.
  useAssets(&loaded->table);
  EXPECT_EQ(&servedAssets(), &loaded->table);
  // Null selects the packaged table again. Left out, later users in this process would reach a
  // table destroyed at the end of this test.
  useAssets(nullptr);
  EXPECT_EQ(&servedAssets(), &packagedAssets());
  EXPECT_THROW(loadAssetDirectory((dir / "missing").string()), std::runtime_error);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvex::host
