import en_US from './en_US'
import ja_JP from './ja_JP'
import ko_KR from './ko-KR'
import tr_TR from './tr-TR'
import zh_CN from './zh_CN'
import type { LocaleModule, MessageParams } from './types'

export type { LocaleModule, MessageParams } from './types'
export type { MessageKey } from './en_US'

/** Language codes in the order of the language picker. */
export const localeCodes = ['en_US', 'ja_JP', 'ko-KR', 'tr-TR', 'zh_CN'] as const

export type LocaleCode = (typeof localeCodes)[number]

/** Language whose texts stand in for keys the current language lacks. */
export const FALLBACK_LOCALE: LocaleCode = 'tr-TR'

/** The language modules by code, in picker order. */
export const locales: Record<LocaleCode, LocaleModule> = {
  en_US,
  ja_JP,
  'ko-KR': ko_KR,
  'tr-TR': tr_TR,
  zh_CN,
}

/** Code and own name of each language, for the language picker. */
export const languages: ReadonlyArray<{ code: LocaleCode; lang: string }> = localeCodes.map(
  (code) => ({ code, lang: locales[code].lang }),
)

export function isLocaleCode(value: unknown): value is LocaleCode {
  return typeof value === 'string' && (localeCodes as readonly string[]).includes(value)
}

/** Message path of the tooltip of a keycode, e.g. "messages.keyTip_8418". */
export function keyTipPath(keycode: number): string {
  return `messages.keyTip_${keycode}`
}

/** Catalogues a lookup may read; partial so that a lookup can run against a reduced set. */
export type Catalogues = Partial<Record<string, LocaleModule>>

function textAt(module: LocaleModule | undefined, path: string): string | undefined {
  if (!module) return undefined
  const dot = path.indexOf('.')
  if (dot < 0) return undefined
  const section = path.slice(0, dot)
  const key = path.slice(dot + 1)
  const table: Record<string, string> | undefined =
    section === 'messages' ? module.messages : section === 'common' ? module.common : undefined
  if (!table || !Object.prototype.hasOwnProperty.call(table, key)) return undefined
  return table[key]
}

/** Replaces every {name} with its parameter; a placeholder without a parameter becomes empty. */
export function fillPlaceholders(text: string, params?: MessageParams): string {
  return text.replace(/\{(\w+)\}/g, (_, name: string) => {
    const value = params?.[name]
    return value === undefined ? '' : String(value)
  })
}

/**
 * Text of a path ("messages.<key>" or "common.<key>") in a language: the language's own
 * text, else the fallback language's text, else the path itself. No warning is given for a
 * missing key. Placeholders are filled from params.
 */
export function translate(
  code: string,
  path: string,
  params?: MessageParams,
  catalogues: Catalogues = locales,
): string {
  const text = textAt(catalogues[code], path) ?? textAt(catalogues[FALLBACK_LOCALE], path)
  return text === undefined ? path : fillPlaceholders(text, params)
}
