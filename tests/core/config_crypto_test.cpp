// The configuration file's encryption against the openssl command line tool, both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "services/config/config_crypto.h"
#include "services/config/config_file.h"

namespace quorvex::services {
namespace {

// The shell commands below insert this text without quotes, so it has to consist of characters
// that the shell leaves alone.
constexpr const char* kPassphrase = "Lr9nMkFp0BaJu3NiNx1R";

// A directory of its own for one test. The process id separates test programs running at the same
// time and the counter separates directories within one process; the destructor removes the
// directory with its contents, also when an assertion ends the test early.
class TempDir {
 public:
  TempDir() : path_(std::filesystem::temp_directory_path() / ("qv_crypto_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++))) {
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

void writeFile(const std::string& path, const std::string& text) {
  // The stream is a temporary and closes at the end of this statement, so the text is fully on
  // disk before openssl opens the file. Binary mode keeps the bytes unchanged.
  std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command; its exit status.
int shell(const std::string& command) { return std::system(command.c_str()); }

// The digest option sets how the key is derived from the passphrase and must match on both sides.
// With -a and -A the data is Base64 on a single line. Paths go in unquoted, so they may not
// contain spaces.
std::string openssl(bool decrypt, const std::string& in, const std::string& out, const std::string& pass) {
  return std::string("openssl enc ") + (decrypt ? "-d " : "") + "-aes-256-cbc -md md5 -a -A -pass pass:" + pass +
         " -in " + in + " -out " + out + " 2>/dev/null";
}

const std::string kTexts[] = {
    "",                                          // empty: one block of padding only
    "0123456789abcdef",                          // exactly one block: a whole padding block follows
    R"({"version":"v2","keyboardName":"键盘"})",  // UTF-8
    std::string(5000, 'x') + "end",              // long: the Base64 line is far beyond 64 columns
};

TEST(ConfigCrypto, OpensslDecryptsWhatWeEncrypt) {
  TempDir dir;
  for (const auto& text : kTexts) {
    const std::string b64 = encryptText(text, kPassphrase);
    // A line break would not fit the -A option used for decrypting, which expects the Base64 text
    // in one line whatever its length.
    EXPECT_EQ(b64.find('\n'), std::string::npos);
    writeFile(dir.file("enc.txt"), b64);
    // A failed command would leave no usable output file, so the test stops here rather than
    // compare against it.
    ASSERT_EQ(shell(openssl(true, dir.file("enc.txt"), dir.file("plain.txt"), kPassphrase)), 0) << b64;
    EXPECT_EQ(readFile(dir.file("plain.txt")), text);
  }
}

TEST(ConfigCrypto, WeDecryptWhatOpensslEncrypts) {
  TempDir dir;
  for (const auto& text : kTexts) {
    writeFile(dir.file("plain.txt"), text);
    ASSERT_EQ(shell(openssl(false, dir.file("plain.txt"), dir.file("enc.txt"), kPassphrase)), 0);
    // The salt and the text are read from what openssl wrote, so this direction finds errors that
    // encryptText and decryptText could share and hide from each other.
    EXPECT_EQ(decryptText(readFile(dir.file("enc.txt")), kPassphrase), text);
  }
}

TEST(ConfigCrypto, EverySaltIsFresh) {
  const std::string a = encryptText("same", kPassphrase);
  const std::string b = encryptText("same", kPassphrase);
  // The same text and passphrase must give different output each time. Both still decrypt, because
  // the salt travels inside the encrypted text.
  EXPECT_NE(a, b);
  EXPECT_EQ(decryptText(a, kPassphrase), "same");
  EXPECT_EQ(decryptText(b, kPassphrase), "same");
  // The eight header bytes are 64 bits and ten Base64 characters cover 60 of them. The eleventh
  // character already mixes in salt bits, so just ten can be compared.
  EXPECT_EQ(a.rfind("U2FsdGVkX1", 0), 0u);  // "Salted__" in Base64
}

TEST(ConfigCrypto, RefusesDamagedOrForeignText) {
  // Forty characters are padded to 48 bytes, and the 16 bytes of header and salt make 64, which is
  // 88 Base64 characters. The cuts in the table below are measured against that length.
  const std::string good = encryptText(std::string(40, 'k'), kPassphrase);
  struct Case {
    const char* name;
    std::string text;
    std::string pass;
  };
  // Dropping 24 characters leaves 64, or 48 bytes: valid Base64 and two whole blocks, but they
  // decrypt to plain letters without padding. Dropping 3 leaves 85, which is no multiple of four.
  // The first 24 characters hold 18 bytes, so two bytes of data follow the salt, less than one
  // block.
  const Case cases[] = {
      {"wrong passphrase", good, "WrongPassphrase12345"},
      {"truncated by a block", good.substr(0, good.size() - 24), kPassphrase},
      {"truncated mid-quantum", good.substr(0, good.size() - 3), kPassphrase},
      {"not Base64", "this is not base64!!", kPassphrase},
      {"no Salted__ header", "aGAbgF4es86wnFIjqIGktA9uv62pgIU=", kPassphrase},
      {"header and salt only", good.substr(0, 24), kPassphrase},
      {"empty", "", kPassphrase},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(decryptText(c.text, c.pass), CryptoError) << c.name;
  }
}

TEST(ConfigFile, EncryptedFileIsOneDataMemberAndReadsBack) {
  const nlohmann::json inner = {{"keyboards", nlohmann::json::array({{{"row", 0}, {"col", 0}, {"keyValue", 41}}})},
                                {"system", {{"pid", 0x1c18}, {"vid", 0x1ca6}}},
                                {"version", "v2"}};
  const std::string file = makeConfigFile(inner, kPassphrase);
  const auto outer = nlohmann::json::parse(file);
  // The outer object may hold nothing beside the data member, so that no setting leaks out in
  // readable form.
  ASSERT_EQ(outer.size(), 1u);
  ASSERT_TRUE(outer["data"].is_string());
  // The data is unpacked by hand first and then through readConfigFile, which separates an error
  // in the file's layout from one in the reader.
  EXPECT_EQ(nlohmann::json::parse(decryptText(outer["data"].get<std::string>(), kPassphrase)), inner);
  EXPECT_EQ(readConfigFile(file, kPassphrase), inner);
  EXPECT_EQ(readPlainConfigFile(makePlainConfigFile(inner)), inner);
}

// Catches DeviceError alone, so a JSON or file exception that reached the caller unconverted would
// fail the test. "(read)" does not match the expected prefix.
std::string failureText(const std::string& file, const std::string& pass = kPassphrase) {
  try {
    readConfigFile(file, pass);
  } catch (const DeviceError& e) {
    return e.what();
  }
  return "(read)";
}

TEST(ConfigFile, BadFilesFailWithTheParseText) {
  const nlohmann::json good = {{"keyboards", nlohmann::json::array()}, {"system", {{"pid", 1}, {"vid", 2}}}};
  // Encrypts a damaged document correctly, so that the failure comes from checking its content and
  // not from decrypting it.
  auto wrap = [](const nlohmann::json& inner) { return makeConfigFile(inner, kPassphrase); };
  // Encrypts any text, including text that is not JSON, which makeConfigFile cannot do because it
  // takes a parsed document.
  auto wrapText = [](const std::string& inner) { return nlohmann::json{{"data", encryptText(inner, kPassphrase)}}.dump(); };
  const std::string goodFile = wrap(good);
  struct Case {
    const char* name;
    std::string file;
    std::string pass;
  };
  // The rows follow the stages of reading: opening the outer JSON and its data member, decrypting,
  // parsing the inner text, and checking its shape. Each stage has to report with the same opening
  // text.
  const Case cases[] = {
      {"wrong passphrase", goodFile, "Zz6vRsAz3BlPm2WjBi3D"},
      {"truncated file", goodFile.substr(0, goodFile.size() / 2), kPassphrase},
      {"not JSON", "keyboard config", kPassphrase},
      {"no data", R"({"other":"x"})", kPassphrase},
      {"data not a text", R"({"data":5})", kPassphrase},
      {"inner not JSON", wrapText("not json"), kPassphrase},
      {"inner a list", wrapText("[1,2]"), kPassphrase},
      {"no keyboards", wrap({{"system", {{"pid", 1}, {"vid", 2}}}}), kPassphrase},
      {"no system", wrap({{"keyboards", nlohmann::json::array()}}), kPassphrase},
      {"pid a text", wrap({{"keyboards", nlohmann::json::array()}, {"system", {{"pid", "x"}, {"vid", 2}}}}), kPassphrase},
      {"key without col",
       wrap({{"keyboards", nlohmann::json::array({{{"row", 0}}})}, {"system", {{"pid", 1}, {"vid", 2}}}}), kPassphrase},
      {"macro list not a list",
       wrap({{"keyboards", nlohmann::json::array()}, {"system", {{"pid", 1}, {"vid", 2}}}, {"macro", {{"v2list", 3}}}}),
       kPassphrase},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText(c.file, c.pass).rfind(kParseFileFailed, 0), 0u) << c.name << ": " << failureText(c.file, c.pass);
  }
}

TEST(ConfigFile, RowsAndFlatKeyboardsReadTheSame) {
  const nlohmann::json a = {{"row", 0}, {"col", 0}, {"keyValue", 41}};
  const nlohmann::json b = {{"row", 1}, {"col", 3}, {"keyValue", 4}};
  const nlohmann::json system = {{"pid", 1}, {"vid", 2}};
  // Here each key sits in a row list of its own, while the second document lists the keys
  // directly. Both must become one flat list of two keys in the same order.
  const auto rows = validateConfigDocument({{"keyboards", {{a}, {b}}}, {"system", system}});
  const auto flat = validateConfigDocument({{"keyboards", {a, b}}, {"system", system}});
  EXPECT_EQ(rows, flat);
  EXPECT_EQ(flat["keyboards"].size(), 2u);
}

TEST(ConfigFile, UnreadableFileFailsWithTheReadText) {
  try {
    readConfigFileText("/nonexistent/keyboard_config.json");
    // Reached only if the read returns, which would otherwise let the test pass without checking
    // anything.
    ADD_FAILURE() << "read";
  } catch (const DeviceError& e) {
    EXPECT_STREQ(e.what(), kReadFileFailed);
  }
}

}  // namespace
}  // namespace quorvex::services
