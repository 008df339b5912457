// The keyboard model's records: per matrix position, the keycodes of every layer and OS mode,
// the performance record, the advanced-key binding and the LED colour; and their empty forms.
import type { LedEntry } from '@/device/types'

export const ROWS = 6
export const COLS = 21

export interface LayerKey {
  keyValue: number
  bindKeyValue: number
  defaultKeycode: number
}
export type OsHalf = { fn0: LayerKey; fn1: LayerKey; fn2: LayerKey; fn3: LayerKey }

export interface KeyPerformance {
  isGlobalTriggering: boolean
  globalTriggeringValue: number
  isRt: boolean
  isSingle: boolean
  normalPress: number
  normalRelease: number
  rtFirstTouch: number
  rtPress: number
  rtRelease: number
  axis: number
  mode: number
  pressDeadStroke: number
  releaseDeadStroke: number
  advancedKeyMode: number
  calibrationData: number
  calibrations: number[]
  calibrate: number
  travels: number
  axisV2Id: number
  axisRangeMax: number
  axisCoefficient: number
}

export interface AdvancedKeys {
  advancedType: number | ''
  value: number
  dks: any
  mpt: any
  mt: any
  tgl: any
  end: any
  socd: any
  rs?: any
  macro: any
}

export interface KeyRecord {
  row: number
  col: number
  keyValue: number
  customLight: LedEntry
  performance: KeyPerformance
  advancedKeys: AdvancedKeys
  customKeys: { win: OsHalf; mac: OsHalf }
}

export function emptyPerformance(): KeyPerformance {
  return {
    isGlobalTriggering: true,
    globalTriggeringValue: 0,
    isRt: false,
    isSingle: false,
    normalPress: 0,
    normalRelease: 0,
    rtFirstTouch: 0,
    rtPress: 0,
    rtRelease: 0,
    axis: 0,
    mode: 0,
    pressDeadStroke: 0,
    releaseDeadStroke: 0,
    advancedKeyMode: 0,
    calibrationData: 0,
    calibrations: [],
    calibrate: 0,
    travels: 0,
    axisV2Id: 0,
    axisRangeMax: 0,
    axisCoefficient: 0,
  }
}

export function emptyAdvancedKeys(): AdvancedKeys {
  return { advancedType: '', value: 0, dks: null, mpt: null, mt: null, tgl: null, end: null, socd: null, macro: null }
}

function osHalf(code: number, previous?: OsHalf): OsHalf {
  const layer = (i: 0 | 1 | 2 | 3): LayerKey => ({
    keyValue: -1,
    bindKeyValue: code,
    defaultKeycode: previous?.[`fn${i}`]?.defaultKeycode ?? -1,
  })
  return { fn0: layer(0), fn1: layer(1), fn2: layer(2), fn3: layer(3) }
}

export function makeKeyRecord(row: number, col: number, code: number, previous?: KeyRecord): KeyRecord {
  return {
    row,
    col,
    keyValue: code,
    customLight: { R: 0, G: 0, B: 0, isCustom: false },
    performance: emptyPerformance(),
    advancedKeys: emptyAdvancedKeys(),
    customKeys: { win: osHalf(code, previous?.customKeys.win), mac: osHalf(code, previous?.customKeys.mac) },
  }
}

export function emptyLayout(): KeyRecord[][] {
  return Array.from({ length: ROWS }, () => Array.from({ length: COLS }, () => makeKeyRecord(-1, -1, -1)))
}
