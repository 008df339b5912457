import { afterEach, describe, expect, it } from 'vitest'
import { i18n } from '@/i18n'
import { localeCodes, locales } from '@/locales'
import { coreText } from '@/platform/coreTexts'

const setLocale = (code: string) => {
  ;(i18n.global.locale as unknown as { value: string }).value = code
}

afterEach(() => setLocale('tr-TR'))

describe('texts the core reports', () => {
  // [as the core reports it, in English, in Turkish]
  const cases: Array<[unknown, string, string]> = [
    ['空间不足', 'Not enough space', 'Yetersiz alan'],
    [new Error('Vali Failed'), 'Firmware validation failed', 'Donanım yazılımı doğrulanamadı'],
    ['timeout', 'The keyboard did not answer in time', 'Klavye zamanında yanıt vermedi'],
    [{ message: 'InputReportManager未初始化', code: 'device' }, 'The keyboard is not open', 'Klavye açık değil'],
    ['读取文件失败', 'Failed to read the file', 'Dosya okunamadı'],
    ['未知状态 (0x30)', 'Unknown status (0x30)', 'Bilinmeyen durum (0x30)'],
    ['请求失败', 'Request failed', 'İstek başarısız oldu'],
    // The host's own: a file the window's dialog chose, let go since.
    [new Error('That file is no longer at hand; choose it again'), 'That file is no longer at hand; choose it again',
      'Bu dosya artık kullanılamıyor; lütfen yeniden seçin'],
    // A head with a cause; the cause is translated too when it is one of the core's own texts.
    ['解析文件失败: bad padding', 'Failed to parse the file: bad padding', 'Dosya ayrıştırılamadı: bad padding'],
    ['导出文件失败: 当前没有设备', 'Failed to export the file: No keyboard is selected', 'Dosya dışa aktarılamadı: Şu anda seçili bir cihaz yok'],
    ['发送/接收数据失败，已重试 3 次: timeout', 'Sending or receiving data failed after 3 retries: The keyboard did not answer in time',
      'Veri gönderme/alma 3 denemeden sonra başarısız oldu: Klavye zamanında yanıt vermedi'],
    // Texts the core does not fix are shown as they came.
    ['Firmware server says no', 'Firmware server says no', 'Firmware server says no'],
    ['未知状态 (0x3)', '未知状态 (0x3)', '未知状态 (0x3)'],
  ]

  it.each(cases)('%s', (reported, english, turkish) => {
    setLocale('en_US')
    expect(coreText(reported)).toBe(english)
    setLocale('tr-TR')
    expect(coreText(reported)).toBe(turkish)
  })

  it('gives the Chinese catalogue text back unchanged in Chinese', () => {
    setLocale('zh_CN')
    for (const text of ['空间不足', '读取文件失败', 'InputReportManager未初始化', '未知状态 (0x30)', '解析文件失败: 坏数据']) {
      expect(coreText(text)).toBe(text)
    }
  })

  it.each(localeCodes.filter((c) => c !== 'zh_CN' && c !== 'ja_JP'))('leaves no Chinese in %s', (code) => {
    setLocale(code)
    const reported = ['成功', '实时播放中', '数据buf快满，放缓传输', '空间整理', '无法找到对应的触感电机', '拒绝访问', '服务器错误',
      '导入的键盘型号与当前键盘型号不一致', '文件大小超过限制: 10MB', '不支持的文件格式', '数据长度不足', 'Delay 超过最大值 32767']
    const shown = reported.map(coreText)
    expect(shown.filter((text) => /\p{Script=Han}/u.test(text))).toEqual([])
    expect(shown).toContain(locales[code].messages.voiceStatusSuccess)
  })
})
