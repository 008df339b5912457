// The core reports failures and device statuses as fixed texts, most of them Chinese and a few
// English ("Vali Failed", "timeout"). They are the core's own vocabulary, kept stable for its logs
// and the command line; whatever the page shows goes through coreText, which gives the catalogue's
// text in the user's language. A text the core does not fix (a server's own message, an operating
// system's error) is shown as it came.
import { t } from '@/i18n'
import type { MessageKey } from '@/locales'

type Params = Record<string, string | number>

const exact: Record<string, MessageKey> = {
  请求失败: 'onlineRequestFailed',
  '未授权，请重新登录': 'onlineUnauthorized',
  拒绝访问: 'onlineForbidden',
  '请求错误，未找到该资源': 'onlineNotFound',
  服务器错误: 'onlineServerError',
  读取文件失败: 'configFileReadFailed',
  导入的键盘型号与当前键盘型号不一致: 'configFileModelMismatch',
  不支持的文件格式: 'audioUnsupportedFormat',
  成功: 'voiceStatusSuccess',
  实时播放中: 'voiceStatusRealTimePlaying',
  '数据buf快满，放缓传输': 'voiceStatusBufferAlmostFull',
  '数据buf快空，加快传输': 'voiceStatusBufferAlmostEmpty',
  '数据buf已满，当前数据无法写入': 'voiceStatusBufferFull',
  '外设故障，无法进行数据传输': 'voiceStatusDeviceFault',
  参数错误: 'voiceStatusParamError',
  数据校验错误: 'voiceStatusChecksumError',
  指令被拒绝: 'voiceStatusRejected',
  更新语音数据中: 'voiceStatusUpdatingVoice',
  无法找到对应的索引: 'voiceStatusIndexNotFound',
  空间不足: 'voiceStatusNoSpace',
  空间整理: 'voiceStatusDefragmenting',
  更新波形数据中: 'voiceStatusUpdatingWaveform',
  无法找到对应的触感电机: 'voiceStatusMotorNotFound',
  当前没有设备: 'deviceNoneOpen',
  InputReportManager未初始化: 'deviceNotOpen',
  数据长度不足: 'deviceShortReply',
  timeout: 'deviceTimeout',
  'Vali Failed': 'updateValidationFailed',
  'Device is not in boot mode': 'updateNotInBootMode',
  'Delay 超过最大值 32767': 'macroDelayTooLarge',
  'Keycode 超过最大值 0xFFFF': 'macroKeycodeTooLarge',
  图片加载失败: 'screenImageLoadFailed',
  'That file is no longer at hand; choose it again': 'fileNoLongerAtHand',
  'That animation is no longer open; choose the GIF file again': 'screenGifNoLongerOpen',
}

// Texts the core builds from a fixed head and a cause; the cause may itself be one of the core's
// texts ("导出文件失败: 当前没有设备").
const prefixed: Array<[string, MessageKey]> = [
  ['解析文件失败: ', 'configFileParseFailed'],
  ['导出文件失败: ', 'configFileExportFailed'],
  ['加密数据失败: ', 'configFileEncryptFailed'],
  ['高级键设置失败: ', 'configFileAdvancedKeyFailed'],
  ['文件大小超过限制: ', 'audioFileTooLarge'],
  ['音频转换失败: ', 'audioConversionFailed'],
  ['数据处理失败: ', 'screenDataProcessFailed'],
]

const patterns: Array<[RegExp, MessageKey, (m: RegExpExecArray) => Params]> = [
  [/^发送\/接收数据失败，已重试 (\d+) 次: ([\s\S]*)$/, 'deviceSendFailed', (m) => ({ n: m[1], message: translated(m[2]) })],
  [/^未知状态 \(0x([0-9a-f]{2})\)$/, 'voiceStatusUnknown', (m) => ({ number: m[1] })],
]

function messageOf(reason: unknown): string {
  if (typeof reason === 'string') return reason
  if (reason instanceof Error) return reason.message
  const message = (reason as { message?: unknown } | null)?.message
  return typeof message === 'string' ? message : String(reason)
}

function translated(text: string): string {
  const key = exact[text]
  if (key) return t(key)
  for (const [head, headKey] of prefixed) {
    if (text.startsWith(head)) return t(headKey, { message: translated(text.slice(head.length)) })
  }
  for (const [pattern, patternKey, params] of patterns) {
    const match = pattern.exec(text)
    if (match) return t(patternKey, params(match))
  }
  return text
}

// The text to show for a failure (an Error, a rejected string or a status text) in the current
// language.
export function coreText(reason: unknown): string {
  return translated(messageOf(reason))
}
