/*
 * Turns text into a passphrase-encrypted Base64 string and back. Encryption draws a salt, derives
 * key and IV from it, and encodes header, salt and ciphertext together; decryption undoes these
 * steps in reverse, taking the salt from the blob. Both directions share deriveKey and crypt, so a
 * change to either affects files already written. Failures surface as CryptoError.
 */
#include "services/config/config_crypto.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quorvex::services {

namespace {

constexpr std::string_view kMagic = "Salted__";
constexpr std::size_t kSaltSize = 8;
constexpr std::size_t kBlockSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

struct KeyIv {
  std::array<unsigned char, 32> key{};
  std::array<unsigned char, 16> iv{};
};

// One pass of EVP_BytesToKey fills both arrays: MD5 yields 16 bytes a round, so three rounds give
// the 32 key bytes and then the 16 IV bytes. The salt must point to 8 readable bytes. The return
// value is the key length, hence the comparison with 32.
KeyIv deriveKey(std::string_view passphrase, const unsigned char* salt) {
  KeyIv k;
  const int n = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(), salt, reinterpret_cast<const unsigned char*>(passphrase.data()),
                               static_cast<int>(passphrase.size()), 1, k.key.data(), k.iv.data());
  if (n != static_cast<int>(k.key.size())) throw CryptoError("key derivation failed");
  return k;
}

std::string crypt(bool encrypt, const KeyIv& k, const unsigned char* in, std::size_t size) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw CryptoError("out of memory");
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k.key.data(), k.iv.data(), encrypt ? 1 : 0) != 1) {
    throw CryptoError("cipher initialisation failed");
  }
  // Padding adds 1 to 16 bytes when encrypting, so one spare block is enough: 5 bytes become 16,
  // and 16 become 32.
  std::vector<unsigned char> out(size + kBlockSize);
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &written, in, static_cast<int>(size)) != 1) {
    throw CryptoError(encrypt ? "encryption failed" : "decryption failed");
  }
  int tail = 0;
  // The final call emits the last block after what the update wrote. When decrypting it also
  // checks the padding, which is where a wrong passphrase normally shows.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) {
    throw CryptoError(encrypt ? "encryption failed" : "bad decrypt (wrong passphrase or damaged data)");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(written + tail));
}

std::string base64Encode(const std::string& bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // appends. For 32 bytes that is 44 + 1; the returned 44 excludes the NUL, so the resize drops
  // it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict Base64: whitespace (line breaks of wrapped output) is ignored, anything else outside the
// alphabet is refused, and padding may only end the text.
std::string base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    clean.push_back(c);
  }
  std::size_t pad = 0;
  // At most two padding signs are taken off; a third stays in the text and fails the alphabet
  // check below.
  while (!clean.empty() && clean.back() == '=' && pad < 2) {
    clean.pop_back();
    ++pad;
  }
  for (char c : clean) {
    if (!isBase64Char(c)) throw CryptoError("not Base64 text");
  }
  // Padding is required: "YWI=" counts 3 + 1 and passes, while "YWI" without its sign is refused.
  if ((clean.size() + pad) % 4 != 0 || clean.size() % 4 == 1) throw CryptoError("not Base64 text (truncated)");
  const std::size_t full = clean.size() + pad;
  clean.append(pad, '=');
  std::string out(full / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) throw CryptoError("not Base64 text");
  // EVP_DecodeBlock counts padding as decoded zero bytes. "YWI=" returns 3, and taking off the one
  // padding sign leaves the 2 real bytes.
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

}  // namespace

std::string encryptText(std::string_view plain, std::string_view passphrase) {
  std::array<unsigned char, kSaltSize> salt{};
  // The salt is stored unencrypted in the result because decryption needs it to derive the same
  // key; a fresh one makes equal texts encrypt differently.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) throw CryptoError("no random salt available");
  const KeyIv k = deriveKey(passphrase, salt.data());
  std::string blob(kMagic);
  blob.append(reinterpret_cast<const char*>(salt.data()), salt.size());
  blob += crypt(true, k, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  return base64Encode(blob);
}

std::string decryptText(std::string_view base64, std::string_view passphrase) {
  const std::string blob = base64Decode(base64);
  // The length test comes first, so that the salt can be read at its fixed offset once the header
  // matches.
  if (blob.size() < kMagic.size() + kSaltSize || blob.compare(0, kMagic.size(), kMagic) != 0) {
    throw CryptoError("not an encrypted text (no Salted__ header)");
  }
  const std::size_t body = kMagic.size() + kSaltSize;
  const std::size_t cipherSize = blob.size() - body;
  // PKCS#7 always adds padding, so even an empty text encrypts to 16 bytes; an empty or uneven
  // body cannot be complete.
  if (cipherSize == 0 || cipherSize % kBlockSize != 0) throw CryptoError("encrypted text truncated");
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
  const KeyIv k = deriveKey(passphrase, bytes + kMagic.size());
  return crypt(false, k, bytes + body, cipherSize);
}

}  // namespace quorvex::services
