#pragma once
// The configuration file: a JSON object {"data": text} whose text is the inner document (JSON),
// encrypted with the passphrase (see config_crypto.h), or for the unencrypted variant the inner
// document itself as the value of "data".
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/errors.h"

namespace quorvex::services {

// The matrix every key record list covers, row-major: 6 rows of 21 positions.
inline constexpr int kMatrixRows = 6;
inline constexpr int kMatrixCols = 21;
inline constexpr int kLayers = 4;

inline constexpr const char* kConfigFileName = "keyboard_config.json";
inline constexpr const char* kConfigMediaType = "application/json";

// The texts a failed export or import ends with (shown after the "Import failed" toast).
inline constexpr const char* kEncryptFailed = "加密数据失败: ";
inline constexpr const char* kExportFailed = "导出文件失败: ";
inline constexpr const char* kReadFileFailed = "读取文件失败";
inline constexpr const char* kParseFileFailed = "解析文件失败: ";
inline constexpr const char* kModelMismatch = "导入的键盘型号与当前键盘型号不一致";
inline constexpr const char* kAdvancedKeyFailed = "高级键设置失败: ";

// Builds the file text. Encryption failures throw DeviceError "加密数据失败: <cause>".
std::string makeConfigFile(const nlohmann::json& inner, std::string_view passphrase);
std::string makePlainConfigFile(const nlohmann::json& inner);

// Reads the inner document from a file text. Anything that does not parse, decrypt, decode or
// have the document's shape (see validateConfigDocument) throws DeviceError
// "解析文件失败: <cause>".
nlohmann::json readConfigFile(std::string_view fileText, std::string_view passphrase);
nlohmann::json readPlainConfigFile(std::string_view fileText);

// Checks the inner document's shape before anything is written to a keyboard, and flattens
// `keyboards` given as rows into one list. Throws DeviceError "解析文件失败: <cause>".
nlohmann::json validateConfigDocument(nlohmann::json inner);

// File access for the export and import: "读取文件失败" when the file cannot be read (or is
// larger than any configuration file can be); writes through a temporary file renamed into
// place, so a failed write leaves an existing file as it was ("导出文件失败: <cause>").
std::string readConfigFileText(const std::string& path);
void writeConfigFileText(const std::string& path, const std::string& text);

}  // namespace quorvex::services
