// The keycode vocabulary: every known 16-bit code with its label, description and category, the
// named lists the palettes are filled from, and the rules that turn a code into the text or glyph
// shown on a key, in a palette and in a tooltip. The table itself is data/keycodes.json, which the
// command line reads as well, so both builds name the codes alike.
import catalogueData from '../../../data/keycodes.json'

export type KeyCategory =
  | 'special'
  | 'basic'
  | 'system'
  | 'media'
  | 'mouse'
  | 'control'
  | 'light'
  | 'triMode'
  | 'macro'
  | 'game'

export interface KeyEntry {
  code: number
  name: string
  comm: string
  typeof: KeyCategory
  type: string
  hex16: string
}

export type KeyListName =
  | 'special'
  | 'basic'
  | 'system'
  | 'media'
  | 'mouse'
  | 'control'
  | 'light'
  | 'xboxHandle'
  | 'classHandle'
  | 'triMode'
  | 'macro'
  | 'decorativeLighting1'
  | 'decorativeLighting2'
  | 'decorativeLighting3'

// The position types of a key style record.
export type PositionType = 'key' | 'knob' | 'screen'

export const keyEntries: readonly KeyEntry[] = catalogueData.entries as KeyEntry[]
export const keyLists: Readonly<Record<KeyListName, readonly number[]>> = catalogueData.lists as Record<KeyListName, number[]>
export const iconTable: Readonly<Record<string, string>> = catalogueData.icons as Record<string, string>

const byCode = new Map<number, KeyEntry>(keyEntries.map((e) => [e.code, e]))

export const EMPTY_KEY = 0x0000
export const TRANSPARENT_KEY = 0x0001
export const LAYER_KEYS: readonly number[] = [0xf100, 0xf101, 0xf102, 0xf103]

// Categories drawn as glyphs on the keyboard view, and (without "game") in palettes.
const KEY_FACE_ICON_CATEGORIES: ReadonlySet<KeyCategory> = new Set(['media', 'light', 'control', 'mouse', 'game'])
const PALETTE_ICON_CATEGORIES: ReadonlySet<KeyCategory> = new Set(['media', 'light', 'control', 'mouse'])

export function keyEntry(code: number): KeyEntry | undefined {
  return byCode.get(code)
}

export function isLayerKey(code: number): boolean {
  return LAYER_KEYS.includes(code)
}

// A value the keyboard can store: a read default that was never filled stays -1, and 0xFFFF is
// what an erased keyboard reports for "nothing here".
export function isWritableKeycode(code: unknown): code is number {
  return typeof code === 'number' && Number.isInteger(code) && code >= 0 && code < 0xffff
}

export type Modifier = 'Win' | 'Alt' | 'Shift' | 'Ctrl'

const MODIFIER_BITS: Readonly<Record<Modifier, number>> = { Ctrl: 1, Shift: 2, Alt: 4, Win: 8 }
// The order in which a decoded combination lists its modifiers.
const MODIFIER_ORDER: readonly Modifier[] = ['Win', 'Alt', 'Shift', 'Ctrl']

export interface Combination {
  modifiers: Modifier[]
  combineKey: number
  originalValue: number
}

export function isCombination(code: number): boolean {
  return code > 0x1000 && code < 0x2000
}

export function decodeCombination(code: number): Combination | undefined {
  if (!isCombination(code)) return undefined
  const t = code - 0x1000
  const bits = (t >> 8) & 0xff
  return {
    modifiers: MODIFIER_ORDER.filter((m) => bits & MODIFIER_BITS[m]),
    combineKey: t & 0xff,
    originalValue: code,
  }
}

export function encodeCombination(modifiers: readonly Modifier[], usage: number): number {
  let bits = 0
  for (const m of modifiers) bits |= MODIFIER_BITS[m]
  return 0x1000 | (bits << 8) | (usage & 0xff)
}

// "Shift+Ctrl+Esc"; a usage without a name is written by `unnamed` (the catalogue's own "键" and
// the number unless the caller gives the user's language).
export function combinationLabel(code: number, unnamed: (usage: number) => string = (u) => `键${u}`): string {
  const combo = decodeCombination(code)
  if (!combo) return ''
  const base = keyEntry(combo.combineKey)?.name ?? unnamed(combo.combineKey)
  return `${combo.modifiers.join('+')}+${base}`
}

// `translated` answers the current language's own tooltip for a code, or nothing when that
// language has none (no fallback to another language: the description comes next).
export function tooltipText(code: number, translated: (code: number) => string | undefined): string {
  const own = translated(code)
  if (own) return own
  const entry = keyEntry(code)
  if (!entry) return ''
  return entry.comm || entry.name || ''
}

export type Face = { glyph: string } | { text: string }

function glyphOf(code: number): string | undefined {
  return iconTable[String(code)]
}

// What a key of the keyboard view shows for `code` at a position of type `position`.
export function keyFace(code: number, position: PositionType = 'key'): Face {
  if (isCombination(code)) return { glyph: 'combine' }
  const entry = keyEntry(code)
  if (entry && KEY_FACE_ICON_CATEGORIES.has(entry.typeof)) {
    const glyph = glyphOf(code)
    return glyph ? { glyph } : { text: String(code) }
  }
  if (position === 'knob' || position === 'screen') return { glyph: position }
  return { text: entry?.name ?? '' }
}

// What a palette key shows: glyphs for media, lighting, control and mouse codes (nothing when the
// icon table lacks one), the name for every other code.
export function paletteFace(code: number): Face {
  const entry = keyEntry(code)
  if (entry && PALETTE_ICON_CATEGORIES.has(entry.typeof)) {
    const glyph = glyphOf(code)
    return glyph ? { glyph } : { text: '' }
  }
  return { text: entry?.name ?? '' }
}

// The Lighting tab's codes for a keyboard with `areas` lighting areas.
export function lightPalette(areas: number | null | undefined): number[] {
  const light = [...keyLists.light]
  switch (areas) {
    case 1:
      return light.filter((c) => !keyLists.decorativeLighting1.includes(c))
    case 3:
      return [...light, ...keyLists.decorativeLighting2]
    case 4:
      return [...light, ...keyLists.decorativeLighting2, ...keyLists.decorativeLighting3]
    default:
      return light
  }
}

export function isGamepadCode(code: number): boolean {
  return keyLists.xboxHandle.includes(code) || keyLists.classHandle.includes(code)
}

// The picture of a standard keyboard that the Basic tab and the combination editor draw: blocks of
// keys in reading order, 0 a blank placeholder and 9999 an invisible spacer, wrapped into rows by
// the block's width in pixels.
export const PLACEHOLDER = 0
export const SPACER = 9999

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i)

export const paletteBlocks: readonly { name: string; width: number; codes: readonly number[] }[] = [
  {
    name: 'main',
    width: 808,
    codes: [
      41, 0, 58, 59, 60, 61, 9999, 62, 63, 64, 65, 9999, 66, 67, 68, 69,
      53, ...range(30, 39), 45, 46, 42,
      43, 20, 26, 8, 21, 23, 28, 24, 12, 18, 19, 47, 48, 49,
      57, 4, 22, 7, 9, 10, 11, 13, 14, 15, 51, 52, 40,
      225, 29, 27, 6, 25, 5, 17, 16, 54, 55, 56, 229,
      224, 227, 226, 44, 230, 231, 101, 228,
    ],
  },
  { name: 'navigation', width: 156, codes: [...range(70, 78), 0, 0, 0, 0, 82, 0, 80, 81, 79] },
  { name: 'numeric', width: 156, codes: [83, 84, 85, 95, 96, 97, 92, 93, 94, 89, 90, 91, 98, 99] },
  { name: 'side', width: 52, codes: [86, 87, 88] },
]

const PALETTE_WIDTHS: Readonly<Record<number, number>> = {
  9999: 25, 42: 106, 43: 78, 49: 78, 44: 314, 57: 93, 40: 118, 224: 80, 225: 118, 226: 80, 228: 80, 229: 146, 230: 80,
}

export function paletteKeyWidth(code: number): number {
  return PALETTE_WIDTHS[code] ?? 50
}
