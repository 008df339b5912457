import { describe, expect, it } from 'vitest'
import { createI18n } from 'vue-i18n'
import {
  FALLBACK_LOCALE,
  fillPlaceholders,
  keyTipPath,
  languages,
  localeCodes,
  locales,
  translate,
  type Catalogues,
} from '@/locales'
import { messages as english } from '@/locales/en_US'

const placeholdersOf = (text: string): string[] =>
  [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort()

const englishKeys = Object.keys(english).sort()

// vue-i18n set up as the application sets it up, over the given catalogues.
function i18nWith(messages: object) {
  return createI18n({
    legacy: false,
    locale: 'en_US',
    fallbackLocale: FALLBACK_LOCALE,
    missingWarn: false,
    fallbackWarn: false,
    messages: messages as Record<string, never>,
  })
}

describe('language modules', () => {
  it('lists the five languages in picker order with their own names and button texts', () => {
    expect(localeCodes).toEqual(['en_US', 'ja_JP', 'ko-KR', 'tr-TR', 'zh_CN'])
    expect(languages).toEqual([
      { code: 'en_US', lang: 'English' },
      { code: 'ja_JP', lang: '日本語' },
      { code: 'ko-KR', lang: '한국어' },
      { code: 'tr-TR', lang: 'Turkish' },
      { code: 'zh_CN', lang: '中文' },
    ])
    expect(localeCodes.map((c) => locales[c].common)).toEqual([
      { confirm: 'Confirm', cancel: 'Cancel' },
      { confirm: '確認', cancel: 'キャンセル' },
      { confirm: '확인', cancel: '취소' },
      { confirm: 'Onayla', cancel: 'İptal' },
      { confirm: '确认', cancel: '取消' },
    ])
  })

  it('English holds the key tooltips and the texts every page asks for', () => {
    const tips = englishKeys.filter((k) => k.startsWith('keyTip_'))
    expect(tips).toHaveLength(117)
    // The listed keys, the key tooltips, one more, the frame's own loadingDataFailed and
    // chooseDeviceTitle, the 73 texts that the pages and the core used to show in Chinese only, and
    // the device page's eight texts about pages, connecting and the host, the key read's progress,
    // and the host's text for a file its dialog chose that it keeps no longer.
    // Texts the pages' own area files add are counted there, not here.
    const areaKeys = new Set(
      Object.values(import.meta.glob<{ default: { en_US: object } }>('@/locales/areas/*.ts', { eager: true })).flatMap((m) =>
        Object.keys(m.default.en_US),
      ),
    )
    expect(englishKeys.filter((k) => !areaKeys.has(k))).toHaveLength(505 + 117 + 1 + 2 + 73 + 8 + 1 + 1)
    for (const key of ['realTimeTravel', 'highKeyMenuRs', 'multiLangSwitchZh', 'multiLangSwitchzh_CN', 'multiLangSwitchja_JP', 'voiceVolume']) {
      expect(englishKeys).toContain(key)
    }
    for (const key of englishKeys) expect(key).toMatch(/^[A-Za-z0-9_]+$/)
  })

  it.each(localeCodes)('%s has exactly the English key set and no empty text', (code) => {
    const { messages } = locales[code]
    expect(Object.keys(messages).sort()).toEqual(englishKeys)
    const empty = Object.entries(messages).filter(([, text]) => typeof text !== 'string' || text.trim() === '')
    expect(empty).toEqual([])
  })

  it.each(localeCodes)('%s uses the same placeholders as English for every key', (code) => {
    const differing = englishKeys.filter(
      (key) =>
        placeholdersOf(locales[code].messages[key]).join() !==
        placeholdersOf(english[key as keyof typeof english]).join(),
    )
    expect(differing).toEqual([])
  })

  it.each(localeCodes)('%s has every key that the Chinese catalogue has', (code) => {
    const missing = Object.keys(locales.zh_CN.messages).filter((key) => !(key in locales[code].messages))
    expect(missing).toEqual([])
  })

  // Han characters belong to the Chinese and Japanese texts only.
  const han = /\p{Script=Han}/u
  it.each(localeCodes.filter((code) => code !== 'zh_CN' && code !== 'ja_JP'))('%s has no Han character in any text', (code) => {
    const { messages, common, lang } = locales[code]
    const withHan = Object.entries({ ...messages, ...common, lang }).filter(([, text]) => han.test(text))
    expect(withHan).toEqual([])
  })

  it('gives the fixed Chinese texts of the pages keys whose Chinese text is the text as the pages showed it', () => {
    const zh = locales.zh_CN.messages
    expect([zh.addDeviceEntry, zh.switchDeviceSuccess, zh.addDeviceSuccess, zh.keyboardPairingWait, zh.secondCopyWarning]).toEqual([
      '添加设备…', '切换设备成功', '添加新设备成功', '正在等待键盘配对中，请稍后再试', '驱动已在其他窗口打开，请手动关闭当前窗口！',
    ])
    expect(fillPlaceholders(zh.batteryCharging, { n: 95 })).toBe('95% 充电中')
    expect(fillPlaceholders(zh.wirelessBluetooth, { n: 2 })).toBe('蓝牙2')
    expect(zh.customModeValorantAd).toBe('切换为：无畏契约AD玩家模式')
    expect([zh.uncalibrated, zh.calibrated, zh.newCalibration]).toEqual(['未校准', '已校准', '新校准'])
    // Every other language says it in its own words.
    for (const code of localeCodes.filter((c) => c !== 'zh_CN')) {
      const differing = ['addDeviceEntry', 'switchDeviceSuccess', 'secondCopyWarning', 'batteryCharging', 'voiceStatusNoSpace']
        .filter((key) => locales[code].messages[key] === zh[key])
      expect(differing, code).toEqual([])
    }
  })

  it('keeps the texts that are the same in every language as they stand', () => {
    expect(localeCodes.map((c) => locales[c].messages.navLogo)).toEqual([
      'QUORVEX', 'QUORVEX', 'QUORVEX', 'Quorvex', 'QUORVEX',
    ])
    expect(locales['tr-TR'].messages.highKeyMenuRs).toBe('Hızlı Çekim (RS)')
    expect(english.keyboardFnLayer).toBe('Fn{n}')
  })
})

describe('lookup and fallback', () => {
  // A reduced catalogue: "onlyTurkish" is missing from English on purpose, "nowhere" from both.
  const catalogues: Catalogues = {
    en_US: {
      lang: 'English',
      messages: { greeting: 'Hello {name}', layer: 'Fn{n}' },
      common: { confirm: 'Confirm', cancel: 'Cancel' },
    },
    'tr-TR': {
      lang: 'Turkish',
      messages: { greeting: 'Merhaba {name}', layer: 'Fn{n}', onlyTurkish: 'Hızlı Çekim (RS)' },
      common: { confirm: 'Onayla', cancel: 'İptal' },
    },
    ja_JP: {
      lang: '日本語',
      messages: { greeting: 'こんにちは {name}' },
      common: { confirm: '確認', cancel: 'キャンセル' },
    },
  }

  const cases: Array<[string, string, Record<string, string | number> | undefined, string]> = [
    ['en_US', 'messages.greeting', { name: 'Ada' }, 'Hello Ada'],
    ['ja_JP', 'messages.greeting', { name: 'Ada' }, 'こんにちは Ada'],
    ['en_US', 'messages.onlyTurkish', undefined, 'Hızlı Çekim (RS)'],
    ['ja_JP', 'messages.layer', { n: 2 }, 'Fn2'],
    ['en_US', 'messages.nowhere', undefined, 'messages.nowhere'],
    ['ja_JP', 'messages.realTimeTravel', { n: 1 }, 'messages.realTimeTravel'],
    ['en_US', 'common.cancel', undefined, 'Cancel'],
    ['ja_JP', 'common.cancel', undefined, 'キャンセル'],
    ['en_US', 'layer', undefined, 'layer'],
    ['en_US', 'messages.layer', undefined, 'Fn'],
  ]

  it.each(cases)('%s %s gives the expected text', (code, path, params, expected) => {
    expect(translate(code, path, params, catalogues)).toBe(expected)
  })

  it('vue-i18n set up with the same fallback language gives the same texts', () => {
    const i18n = i18nWith(catalogues)
    for (const [code, path, params, expected] of cases) {
      // vue-i18n resolves only dotted paths into the module; a bare key is the path itself.
      i18n.global.locale.value = code
      expect(i18n.global.t(path, params ?? {})).toBe(expected)
    }
  })

  it('fills parameters into the real catalogue texts', () => {
    expect(translate('en_US', 'messages.hidRequestPermissionFailed', { message: 'NotAllowedError: denied' })).toBe(
      'Request device permission failed: NotAllowedError: denied',
    )
    expect(translate('en_US', 'messages.screenUpdateProgress', { current: 3, total: 7 })).toBe('Update Progress 3/7')
    expect(translate('tr-TR', keyTipPath(0))).toBe(locales['tr-TR'].messages.keyTip_0)
    expect(keyTipPath(8418)).toBe('messages.keyTip_8418')
    expect(fillPlaceholders('{a}-{a}-{b}', { a: 1 })).toBe('1-1-')
  })

  it('every text of every language compiles in vue-i18n and takes its parameters', () => {
    const i18n = i18nWith(locales)
    const broken: string[] = []
    for (const code of localeCodes) {
      i18n.global.locale.value = code
      for (const key of englishKeys) {
        const text = locales[code].messages[key]
        const names = placeholdersOf(text)
        const params = Object.fromEntries(names.map((n) => [n, `<${n}>`]))
        const shown = i18n.global.t(`messages.${key}`, params)
        const expected = fillPlaceholders(text, params)
        if (shown !== expected) broken.push(`${code} ${key}: ${shown}`)
      }
    }
    expect(broken).toEqual([])
  })
})
