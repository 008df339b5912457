#pragma once
// The passphrase-encrypted text of a configuration file, in OpenSSL's salted format so that the
// `openssl enc -aes-256-cbc -md md5 -a -A` command reads and writes the same files: "Salted__",
// an 8-byte random salt and the AES-256-CBC ciphertext (PKCS#7 padding) of the text, with key and
// IV derived from the passphrase and salt by EVP_BytesToKey (MD5, one iteration), all Base64 on
// one line.
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvex::services {

// A failure of encryption or decryption; its text is the cause.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encrypts `plain` (bytes, normally UTF-8 JSON) with a fresh random salt; Base64 without line
// breaks. Throws CryptoError when the crypto library fails.
std::string encryptText(std::string_view plain, std::string_view passphrase);

// Decrypts a Base64 text made by encryptText or by the openssl command. Throws CryptoError for
// text that is not Base64, lacks the "Salted__" header, is truncated, or does not decrypt with
// this passphrase (bad padding).
std::string decryptText(std::string_view base64, std::string_view passphrase);

}  // namespace quorvex::services
