// The interface languages: vue-i18n over the five message catalogues, the stored choice and the
// Turkish default and fallback.
import { createI18n } from 'vue-i18n'
import { getItem, setItem } from '@/platform/pageStorage'

export const LOCALE_KEY = 'plinth-starter-locale'
export const DEFAULT_LOCALE = 'tr-TR'
export const localeCodes = ['en_US', 'ja_JP', 'ko-KR', 'tr-TR', 'zh_CN'] as const
export type LocaleCode = (typeof localeCodes)[number]

interface Catalogue {
  lang: string
  messages: Record<string, unknown>
  common: Record<string, unknown>
}

// English texts of the keys this frame uses, for as long as the catalogues are not installed.
const frameEnglish: Catalogue = {
  lang: 'English',
  messages: {
    navLogo: 'QUORVEX',
    connectWelcome: 'Welcome',
    connectDesc: 'One-click connection, start your QUORVEX keyboard experience',
    connectTip1: 'Best with Chrome browser',
    connectTip2: 'Supports Mac/Windows/Linux',
    connectTip3: 'Supports Chrome, Edge',
    connectBtn: 'Connect Now',
    menuTitle: 'Keyboard Menu',
    performance: 'Performance',
    lighting: 'Lighting',
    customKey: 'Custom Key',
    highLevelKey: 'Advanced Key',
    macro: 'Macro',
    config: 'My Config',
    handle: 'Handle',
    screen: 'My Screen',
    voice: 'My Voice',
    update: 'Update/Restore',
    hapticFeedback: 'Haptic Feedback',
    loadingData: 'Loading...',
    loadingDataFailed: "Some of the keyboard's data could not be read",
    configSwitchSuccess: 'Switched to: ',
    configSwitch: 'Switch Config',
    configDefault: 'Config',
    calibrationDialogTitle: 'Notice',
    calibrationDialogBody: 'For a better experience, please recalibrate your keyboard.',
    wiredWirelessConflict: 'Wired and 2.4G modes detected simultaneously',
    wiredWirelessConflictDesc:
      'For better experience, we will use wired mode first. Click confirm to connect to the wired device',
    deviceConnected: 'Connected',
    deviceDisconnected: 'Disconnected',
    switchDevice: 'Switch Device',
    chooseDeviceTitle: 'Choose a keyboard',
    qrCodeButtonText: 'Join',
    qrCodeGroupName: '',
    qrCodeGroupDescription: '',
  },
  common: { confirm: 'Confirm', cancel: 'Cancel' },
}

function installedCatalogues(): Partial<Record<LocaleCode, Catalogue>> {
  const found = import.meta.glob('./locales/index.ts', { eager: true }) as Record<string, any>
  const mod = Object.values(found)[0]
  if (!mod) return {}
  const out: Partial<Record<LocaleCode, Catalogue>> = {}
  const sources = [mod.catalogues, mod.default, mod].filter((s) => s && typeof s === 'object')
  for (const code of localeCodes) {
    for (const source of sources) {
      const entry = source[code]
      if (entry && typeof entry === 'object' && 'messages' in entry) {
        out[code] = entry as Catalogue
        break
      }
    }
  }
  return out
}

const catalogues = installedCatalogues()

export function catalogueFor(code: LocaleCode): Catalogue {
  return catalogues[code] ?? { ...frameEnglish, lang: languageNames[code] }
}

// The names the picker shows, each in its own language.
const languageNames: Record<LocaleCode, string> = {
  en_US: 'English',
  ja_JP: '日本語',
  'ko-KR': '한국어',
  'tr-TR': 'Turkish',
  zh_CN: '中文',
}

export function languageName(code: LocaleCode): string {
  return catalogues[code]?.lang ?? languageNames[code]
}

function messagesOf(catalogue: Catalogue): Record<string, unknown> {
  return { ...catalogue.messages, common: catalogue.common }
}

export function normaliseLocale(code: unknown): LocaleCode {
  return (localeCodes as readonly unknown[]).includes(code) ? (code as LocaleCode) : DEFAULT_LOCALE
}

// The language at start: the stored code, or Turkish (stored) when nothing is stored.
export function startLocale(): LocaleCode {
  const stored = getItem(LOCALE_KEY)
  if (stored === null) {
    setItem(LOCALE_KEY, DEFAULT_LOCALE).catch((e) => console.error(e))
    return DEFAULT_LOCALE
  }
  return normaliseLocale(stored)
}

export function buildI18n(locale: LocaleCode = DEFAULT_LOCALE) {
  const messages = Object.fromEntries(localeCodes.map((code) => [code, messagesOf(catalogueFor(code))]))
  return createI18n({
    legacy: false,
    globalInjection: true,
    locale,
    fallbackLocale: DEFAULT_LOCALE,
    missingWarn: false,
    fallbackWarn: false,
    messages: messages as Record<string, any>,
  })
}

export const i18n = buildI18n()

export function t(key: string, ...rest: any[]): string {
  return (i18n.global.t as any)(key, ...rest)
}

// Switches the language at once and stores it; an unknown code becomes Turkish.
export function changeLocale(code: string): LocaleCode {
  const locale = normaliseLocale(code)
  ;(i18n.global.locale as any).value = locale
  setItem(LOCALE_KEY, locale).catch((e) => console.error(e))
  document.documentElement.lang = locale
  return locale
}
