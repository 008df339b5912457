// The keyboard model: geometry and, per matrix position, the keycodes of every layer and OS mode,
// the performance record, the advanced-key binding and the LED colour.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { KeyStyle, LedEntry } from '@/device/types'
import { runWhenIdle } from '@/platform/idle'
import { useGlobalStore } from './global'
import { useHighLevelKeyStore } from './highLevelKey'
import { usePerformanceStore } from './performance'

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

function emptyLayout(): KeyRecord[][] {
  return Array.from({ length: ROWS }, (_, r) =>
    Array.from({ length: COLS }, () => {
      const record = makeKeyRecord(-1, -1, -1)
      void r
      return record
    }),
  )
}

const LAYER_KEYS = [0xf100, 0xf101, 0xf102, 0xf103]

export const useKeyboardStore = defineStore('keyboard', {
  state: () => ({
    fnLayer: 0,
    keyLayoutConfig: { row: ROWS, col: COLS },
    keyLayoutStyle: [] as KeyStyle[][],
    keyboardLayout: emptyLayout(),
    activeKeys: [] as string[],
    selectKey: { row: '' as number | '', col: '' as number | '', keycode: '' as number | '' },
    inChangLight: false,
  }),
  actions: {
    async getKeyLayoutStyle() {
      const sdk = useSdk()
      const styles: KeyStyle[][] = []
      for (let row = 0; row < ROWS; row++) {
        const reply = await sdk.getKeyLayoutStyle({ row })
        styles.push(reply.keyLayoutStyle)
      }
      this.keyLayoutStyle = styles
      return styles
    },

    // Reads one layer: the six rows, the bound keycodes of all four layers per position, the
    // performance records; a failed row or performance read leaves the previous model in place.
    async getKeyLayout({ layer }: { layer: number }) {
      const sdk = useSdk()
      const codes: number[][] = []
      for (let row = 0; row < ROWS; row++) {
        const reply = await sdk.getKeyLayout({ layer, row })
        codes.push(reply.keyboardLayout)
      }
      const previous = this.keyboardLayout
      const layout: KeyRecord[][] = codes.map((rowCodes, row) =>
        Array.from({ length: COLS }, (_, col) =>
          makeKeyRecord(row, col, rowCodes[col] ?? 0, previous[row]?.[col]),
        ),
      )
      // Every key-code read goes to the queue at once; each row's performance reads follow when
      // that row's key codes are in, so they queue after all the key-code reads.
      const performance = usePerformanceStore()
      const rowsDone = layout.map(async (rowKeys) => {
        await Promise.all(
          rowKeys.map((key) =>
            Promise.all(
              [0, 1, 2, 3].map((l) =>
                sdk.getKeyCode({ layer: l, row: key.row, col: key.col }).then(
                  (r) => {
                    key.customKeys.win[`fn${l}` as 'fn0'].bindKeyValue = r.keycode
                    key.customKeys.mac[`fn${l}` as 'fn0'].bindKeyValue = r.keycode
                  },
                  () => undefined,
                ),
              ),
            ),
          ),
        )
        const results = await performance.getPerformance(rowKeys)
        for (const result of results) {
          const key = rowKeys[result.col]
          const { row: _r, col: _c, keyValue: _k, ...fields } = result
          Object.assign(key.performance, fields)
        }
      })
      await Promise.all(rowsDone)
      this.keyboardLayout = layout
      await useHighLevelKeyStore().getHighLevelKeys(this.keyboardLayout)
      runWhenIdle(() => {
        this.getKeyCustomLighting().catch((e) => console.error('错误:', e))
      })
      return this.keyboardLayout
    },

    setKeyLayout(request: { layer: number; row: number; keycodes: number[] }) {
      return useSdk().setKeyLayout(request)
    },
    getKeyCode(request: { layer: number; row: number; col: number }) {
      return useSdk().getKeyCode(request)
    },
    halfName(): 'win' | 'mac' {
      return useGlobalStore().system === 'MAC' ? 'mac' : 'win'
    },
    async setKeyCode() {
      const { row, col, keycode } = this.selectKey
      if (row === '' || col === '' || keycode === '') return
      const key = this.keyboardLayout[row]?.[col]
      if (!key) return
      const sdk = useSdk()
      const half = this.halfName()
      if (LAYER_KEYS.includes(keycode)) {
        const writes: Promise<unknown>[] = []
        for (let layer = this.fnLayer; layer < 4; layer++) {
          const code = layer === this.fnLayer ? keycode : 0x0001
          writes.push(
            sdk.setKeyCode({ layer, row, col, keycode: code }).then((r) => {
              key.keyValue = keycode
              key.customKeys[half][`fn${layer}` as 'fn0'].bindKeyValue = r?.keycode ?? code
              return r
            }),
          )
        }
        return Promise.all(writes)
      }
      const reply = await sdk.setKeyCode({ layer: this.fnLayer, row, col, keycode })
      key.keyValue = keycode
      key.customKeys[half][`fn${this.fnLayer}` as 'fn0'].bindKeyValue = keycode
      return reply
    },
    async updateKeyCode(row: number, col: number, keycode: number) {
      const reply = await useSdk().setKeyCode({ layer: this.fnLayer, row, col, keycode })
      const key = this.keyboardLayout[row]?.[col]
      if (key) {
        key.keyValue = keycode
        key.customKeys[this.halfName()][`fn${this.fnLayer}` as 'fn0'].bindKeyValue = keycode
      }
      return reply
    },

    // Factory keycodes of both OS modes and all layers, one request at a time.
    async getDefaultKeyLayout() {
      const sdk = useSdk()
      for (const system of [0, 1]) {
        const half = system === 0 ? 'win' : 'mac'
        for (let fn = 0; fn < 4; fn++) {
          for (let row = 0; row < ROWS; row++) {
            const reply = await sdk.getDefaultKeyLayout({ system, fn, row })
            reply.keyCodes.forEach((code, col) => {
              const key = this.keyboardLayout[row]?.[col]
              if (key) key.customKeys[half][`fn${fn}` as 'fn0'].defaultKeycode = code
            })
          }
        }
      }
    },

    async getKeyCustomLighting() {
      const table = await useSdk().getLightingCustom()
      if (!Array.isArray(table)) {
        console.error('API调用失败:', table?.error)
        return table
      }
      table.forEach((rowEntries, r) =>
        rowEntries.forEach((entry, c) => {
          const key = this.keyboardLayout[r]?.[c]
          if (key) key.customLight = { R: entry.R, G: entry.G, B: entry.B, isCustom: !!entry.isCustom }
        }),
      )
      return table
    },

    handleSelectKeyClick(position: string, mode: 'single' | 'multiple' = 'multiple') {
      if (mode === 'single') {
        this.activeKeys = this.activeKeys.length === 1 && this.activeKeys[0] === position ? [] : [position]
        return
      }
      const i = this.activeKeys.indexOf(position)
      if (i >= 0) this.activeKeys.splice(i, 1)
      else this.activeKeys.push(position)
    },
    cancelSelectKey() {
      this.activeKeys = []
    },
    checkFnLayer(layer: number) {
      this.fnLayer = layer
    },
    updateSelectKey({ row, col }: { row: number; col: number }) {
      this.selectKey.row = row
      this.selectKey.col = col
    },
    updateSelectKeycode(keycode: number) {
      this.selectKey.keycode = keycode
    },
    getKeycode({ row, col }: { row: number; col: number }) {
      return this.keyboardLayout[row]?.[col]?.keyValue
    },
  },
})
