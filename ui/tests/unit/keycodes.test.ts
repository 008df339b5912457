import { describe, expect, it } from 'vitest'
import catalogueData from '../../../data/keycodes.json'
import {
  combinationLabel,
  decodeCombination,
  encodeCombination,
  iconTable,
  keyEntries,
  keyEntry,
  keyFace,
  keyLists,
  lightPalette,
  paletteBlocks,
  paletteFace,
  tooltipText,
  type KeyCategory,
} from '@/model/keycodes'
import { hasGlyph } from '@/components/keyboard/keyGlyphs'

describe('keycode catalogue data', () => {
  it('holds 286 distinct entries, counted per category, each with its code written as hex16', () => {
    const counts: Record<string, number> = {}
    for (const e of keyEntries) counts[e.typeof] = (counts[e.typeof] ?? 0) + 1
    expect(counts).toEqual({ special: 6, basic: 123, system: 5, media: 14, mouse: 12, control: 9, light: 36, triMode: 7, macro: 16, game: 58 })
    expect(new Set(keyEntries.map((e) => e.code)).size).toBe(286)
    for (const e of keyEntries) {
      expect(e.hex16).toBe(`0x${e.code.toString(16).toUpperCase().padStart(4, '0')}`)
      expect(typeof e.type).toBe('string')
    }
  })

  it('has the named lists in their order, every code catalogued', () => {
    const sizes = Object.fromEntries(Object.entries(keyLists).map(([name, codes]) => [name, codes.length]))
    expect(sizes).toEqual({
      special: 6, basic: 120, system: 5, media: 14, mouse: 12, control: 7, light: 18, xboxHandle: 25, classHandle: 33,
      triMode: 5, macro: 16, decorativeLighting1: 9, decorativeLighting2: 9, decorativeLighting3: 9,
    })
    for (const codes of Object.values(keyLists)) for (const code of codes) expect(keyEntry(code), `code ${code}`).toBeDefined()
    expect(keyLists.special).toEqual([0, 1, 0xf100, 0xf101, 0xf102, 0xf103])
    expect(keyLists.basic).not.toContain(0x87)
    expect(keyLists.light.slice(8, 10)).toEqual([0xf308, 0xf310])
    expect(keyLists.xboxHandle[0]).toBe(0x5310)
    expect(keyLists.classHandle[0]).toBe(0xc001)
    // The gamepad lists together are the game category, in catalogue order.
    expect([...keyLists.xboxHandle, ...keyLists.classHandle]).toEqual(keyEntries.filter((e) => e.typeof === 'game').map((e) => e.code))
  })

  it('is one file in the shape the command line reads: decimal codes and an icon table keyed by code', () => {
    expect(Object.keys(catalogueData)).toEqual(['entries', 'lists', 'icons'])
    expect(catalogueData.entries[0]).toEqual({ code: 0, name: ' ', comm: expect.any(String), typeof: 'special', type: expect.any(String), hex16: '0x0000' })
    expect(iconTable['8303']).toBe('bri-plus')
    expect(iconTable.knob).toBe('knob')
    for (const key of Object.keys(iconTable)) if (key !== 'knob' && key !== 'screen') expect(keyEntry(Number(key))).toBeDefined()
  })

  it('draws a glyph for every name of the icon table and for the combination', () => {
    const missing = [...Object.values(iconTable), 'combine'].filter((name) => !hasGlyph(name))
    expect(missing).toEqual([])
  })
})

describe('combinations', () => {
  it.each([
    [4096, undefined, ''],
    [8192, undefined, ''],
    [4097, { modifiers: [], combineKey: 1 }, '+△'],
    [0x1106, { modifiers: ['Ctrl'], combineKey: 6 }, 'Ctrl+C'],
    [0x1329, { modifiers: ['Shift', 'Ctrl'], combineKey: 41 }, 'Shift+Ctrl+Esc'],
    [0x1fff, { modifiers: ['Win', 'Alt', 'Shift', 'Ctrl'], combineKey: 255 }, 'Win+Alt+Shift+Ctrl+键255'],
  ])('decodes %i and labels it', (code, decoded, label) => {
    expect(decodeCombination(code)).toEqual(decoded && { ...decoded, originalValue: code })
    expect(combinationLabel(code)).toBe(label)
  })

  it('encodes Ctrl and Shift with Esc as the catalogue\'s WTMG, whatever order the modifiers come in', () => {
    expect(encodeCombination(['Ctrl', 'Shift'], 41)).toBe(0x1329)
    expect(encodeCombination(['Shift', 'Ctrl'], 41)).toBe(0x1329)
    expect(keyEntry(0x1329)?.name).toBe('WTMG')
    expect(encodeCombination(['Win'], 8)).toBe(0x1808)
  })

  it('labels an unnamed usage in the caller\'s words', () => {
    expect(combinationLabel(0x11ff, (u) => `Key ${u}`)).toBe('Ctrl+Key 255')
  })
})

describe('faces and tooltips', () => {
  it.each([
    ['a system combination', 0x1329, 'key', { glyph: 'combine' }],
    ['a media code', 0x20e9, 'key', { glyph: 'vol-plus' }],
    ['an Xbox code', 0x5310, 'key', { glyph: 'A' }],
    ['a joystick code', 0xc001, 'key', { glyph: 'GP_1' }],
    ['a lighting code of area 2', 0xf325, 'key', { glyph: 'd2-spd-less' }],
    ['a basic code', 4, 'key', { text: 'A' }],
    ['a basic code on a knob', 4, 'knob', { glyph: 'knob' }],
    ['a media code on a knob', 0x20e2, 'knob', { glyph: 'mute' }],
    ['anything on a screen', 0, 'screen', { glyph: 'screen' }],
    ['an unknown code', 0x7777, 'key', { text: '' }],
    ['a wireless code', 0xf402, 'key', { text: '24G' }],
  ] as const)('key face of %s', (_, code, position, face) => {
    expect(keyFace(code, position)).toEqual(face)
  })

  it.each([
    [0x20e9, { glyph: 'vol-plus' }],
    [0xf200, { glyph: 'reset' }],
    [0x5310, { text: 'A' }],
    [0xc001, { text: 'GP_1' }],
    [0xf501, { text: 'M1' }],
    [0x1329, { text: 'WTMG' }],
  ] as const)('palette face of %i', (code, face) => {
    expect(paletteFace(code)).toEqual(face)
  })

  const translations: Record<number, string> = { 0: 'Empty Key', 0x20e9: 'Volume up' }
  const translated = (code: number) => translations[code]
  it.each([
    ['its own translation', 0x20e9, 'Volume up'],
    ['the description without a translation', 0x1329, 'Windows任务管理器'],
    ['the description of a second lighting area', 0xf325, '装饰灯2-灯效速度-'],
    ['the name of a gamepad code without a translation', 0x5310, 'A'],
    ['nothing for an unknown code', 0x7777, ''],
  ])('tooltip shows %s', (_, code, text) => {
    expect(tooltipText(code, translated)).toBe(text)
  })
})

describe('palettes', () => {
  it.each([
    [1, 9],
    [2, 18],
    [3, 27],
    [4, 36],
    [null, 18],
    [7, 18],
  ])('the Light tab of a keyboard with %s lighting areas offers %i codes', (areas, count) => {
    const codes = lightPalette(areas)
    expect(codes).toHaveLength(count)
    expect(new Set(codes).size).toBe(count)
    if (areas === 1) expect(codes.some((c) => c >= 0xf310)).toBe(false)
  })

  it('never offers the pairing reset, USB, calibration or Win lock keys, yet names them when a keyboard has them', () => {
    expect(keyLists.triMode).not.toContain(0xf401)
    expect(keyLists.triMode).not.toContain(0xf406)
    expect(keyLists.control).not.toContain(0xf203)
    expect(keyLists.control).not.toContain(0xf209)
    expect([0xf401, 0xf406, 0xf203, 0xf209].map((c) => keyEntry(c)?.name)).toEqual(['USB', 'Reset', 'Adj', 'LockWin'])
  })

  it('lays out the standard keyboard picture with every basic usage it shows catalogued', () => {
    const codes = paletteBlocks.flatMap((b) => b.codes).filter((c) => c !== 0 && c !== 9999)
    expect(new Set(codes).size).toBe(codes.length)
    for (const code of codes) expect(keyEntry(code)?.typeof).toBe<KeyCategory>('basic')
  })
})
