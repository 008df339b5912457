// The interface languages: vue-i18n over the five message catalogues, the stored choice and the
// Turkish default and fallback.
import { createI18n } from 'vue-i18n'
import { getItem, setItem } from '@/platform/pageStorage'
import { locales, localeCodes, type LocaleCode } from '@/locales'

export const LOCALE_KEY = 'plinth-starter-locale'
export const DEFAULT_LOCALE = 'tr-TR'
export { localeCodes }
export type { LocaleCode }

interface Catalogue {
  lang: string
  messages: Record<string, unknown>
  common: Record<string, unknown>
}

const catalogues: Record<LocaleCode, Catalogue> = locales

export function catalogueFor(code: LocaleCode): Catalogue {
  return catalogues[code]
}

export function languageName(code: LocaleCode): string {
  return catalogues[code].lang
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
