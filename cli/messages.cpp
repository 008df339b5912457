/*
 * Turns failure texts into sentences for the user, and derives from the keyboard's feature flags
 * why an operation may have got no answer. A text is compared with a fixed table, first at its
 * beginning and then anywhere inside it, and the first hit supplies the sentence. The table order
 * therefore decides between several hits, which matters when an entry is added. The functions
 * depend on their arguments and constant data alone.
 */
#include "cli/messages.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvex::cli {

namespace {

struct Known {
  std::string_view prefix;    // the core's text, or its fixed beginning
  std::string_view sentence;  // what the user reads
};

// Longer prefixes before shorter ones that begin alike.
constexpr std::array kKnown = {
    Known{"timeout", "The keyboard did not answer in time."},
    Known{"InputReportManager未初始化", "The keyboard is not open: it was closed or unplugged."},
    Known{"当前没有设备", "No keyboard is selected."},
    Known{"发送/接收数据失败", "Writing to the keyboard failed after every attempt."},
    Known{"读取文件失败", "The file could not be read."},
    Known{"解析文件失败", "The file is not a valid configuration file."},
    Known{"加密数据失败", "The configuration could not be encrypted."},
    Known{"导出文件失败", "The export file could not be written."},
    Known{"导入的键盘型号与当前键盘型号不一致", "The file was exported from a different keyboard model."},
    Known{"高级键设置失败", "Writing the advanced keys failed."},
    Known{"文件大小超过限制", "The file is too large."},
    Known{"不支持的文件格式", "The file format is not supported."},
    Known{"音频转换失败", "The audio could not be converted."},
    Known{"不支持的采样深度", "The sample depth is not supported."},
    Known{"空间不足", "The keyboard has no room left for it."},
    Known{"指令被拒绝", "The keyboard refused the command."},
    Known{"参数错误", "The keyboard reported a parameter error."},
    Known{"数据校验错误", "The keyboard reported a checksum error in the data."},
    Known{"无法找到对应的索引", "The keyboard has no entry with that number."},
    Known{"无法找到对应的触感电机", "The keyboard has no haptic motor there."},
    Known{"外设故障", "The keyboard reported a peripheral fault."},
    Known{"数据buf已满", "The keyboard's buffer is full."},
    Known{"数据长度不足", "The keyboard's reply was too short."},
    Known{"不支持的运算类型", "The arithmetic operation is not supported."},
    Known{"Delay 超过最大值", "A macro delay is above the largest allowed, 32767 ms."},
    Known{"Keycode 超过最大值", "A macro key code is above the largest allowed, 0xFFFF."},
    Known{"未授权，请重新登录", "The online service refused the request: sign in again."},
    Known{"拒绝访问", "The online service denied access."},
    Known{"请求错误，未找到该资源", "The online service has no such resource."},
    Known{"服务器错误", "The online service reported a server error."},
    Known{"请求失败", "The request to the online service failed."},
    Known{"Vali Failed", "The keyboard rejected the firmware image (validation failed)."},
    Known{"Device is not in boot mode", "The keyboard did not switch to its boot loader."},
    Known{"[json.exception.", "The data is not valid JSON."},
};

// The cast matters where char is signed: the bytes of a Chinese character in UTF-8 would be
// negative there and pass as below 0x80. An empty text counts as plain.
bool plainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string withDetail(std::string_view sentence, std::string_view original) {
  if (original == sentence) return std::string(sentence);
  return std::string(sentence) + " (" + std::string(original) + ")";
}

}  // namespace

bool isTimeout(std::string_view text) { return text == "timeout"; }

std::string describeFailure(std::string_view text) {
  // A wrapped text ("Import failed: 读取文件失败") is matched on its known part too.
  for (const Known& k : kKnown) {
    if (text.substr(0, k.prefix.size()) == k.prefix) {
      // The bare word adds nothing to the sentence, while a longer text that starts with it, such
      // as "timeout on read", is kept in brackets.
      if (isTimeout(text)) return std::string(k.sentence);
      return withDetail(k.sentence, text);
    }
  }
  // "Import failed: 读取文件失败" matches no entry at its start, so this second pass finds the known
  // part and gives "The file could not be read. (Import failed: 读取文件失败)".
  for (const Known& k : kKnown) {
    const auto at = text.find(k.prefix);
    // The word timeout counts only at the beginning, because it can also stand inside a message
    // about something else.
    if (at != std::string_view::npos && k.prefix != "timeout") {
      return withDetail(k.sentence, text);
    }
  }
  if (plainAscii(text)) return std::string(text);
  return withDetail("The operation failed.", text);
}

// The first branch whose word occurs in the name decides alone: when its feature is present, later
// branches are not tried and the result is empty. The words looked for must be lower case, as the
// name is lowered first.
std::string missingFeature(std::string_view operation, const proto::DeviceFeature& f) {
  std::string op(operation);
  std::transform(op.begin(), op.end(), op.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto has = [&](std::string_view word) { return op.find(word) != std::string::npos; };
  const auto& e = f.extendedFunctions;
  if (has("voice") || has("trumpet")) {
    if (!e.voicePlayback) return "This keyboard has no voice playback.";
  } else if (has("haptic")) {
    if (!e.hapticFeedback) return "This keyboard has no haptic feedback.";
  } else if (has("displayer")) {
    // One of the three flags is enough to count as a screen.
    if (!e.smallScreen && !e.fullScreen && !e.dotMatrix) return "This keyboard has no screen.";
  } else if (has("handle") || has("keyboardmode")) {
    if (!e.gamepad) return "This keyboard has no gamepad mode.";
  } else if (has("threemode")) {
    if (!f.connectionMode.mode2_4G && !f.connectionMode.ble) return "This keyboard has no wireless modes.";
  } else if (has("lighting") || has("decorate")) {
    if (!f.basicFunctions.rgbLighting) return "This keyboard has no lighting.";
  }
  return {};
}

}  // namespace quorvex::cli
