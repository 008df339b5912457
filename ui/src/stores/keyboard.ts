// The keyboard model: geometry and, per matrix position, the key record (model/keys). Reading a
// whole layer with its performance and advanced-key records is the session's (session/keys).
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { KeyModelReply, KeyStyle } from '@/device/types'
import { COLS, ROWS, emptyLayout, makeKeyRecord, type KeyRecord, type OsHalf } from '@/model/keys'
import { computeGeometry, type KeyBox } from '@/model/keyGeometry'
import { isLayerKey, isWritableKeycode, TRANSPARENT_KEY } from '@/model/keycodes'
import { useGlobalStore } from './global'

export {
  COLS,
  ROWS,
  emptyAdvancedKeys,
  emptyLayout,
  emptyPerformance,
  makeKeyRecord,
  type AdvancedKeys,
  type KeyPerformance,
  type KeyRecord,
  type LayerKey,
  type OsHalf,
} from '@/model/keys'

const WASD = [4, 22, 26, 7]
const LAYERS = [0, 1, 2, 3] as const
type LayerName = 'fn0' | 'fn1' | 'fn2' | 'fn3'
const layerName = (layer: number) => `fn${layer}` as LayerName

// What a restore achieved: writes planned and how many of them failed (or could not be made),
// defaults skipped because they were never read, and whether the keyboard is back in the OS mode
// it was in before.
export interface RestoreReport {
  writes: number
  failed: number
  skipped: number
  osModeRestored: boolean
  errors: string[]
}

const positionOf = (key: KeyRecord) => `${key.row}-${key.col}`

export const useKeyboardStore = defineStore('keyboard', {
  state: () => ({
    fnLayer: 0,
    keyLayoutConfig: { row: ROWS, col: COLS },
    keyLayoutStyle: [] as KeyStyle[][],
    keyboardLayout: emptyLayout(),
    activeKeys: [] as string[],
    selectKey: { row: '' as number | '', col: '' as number | '', keycode: '' as number | '' },
    inChangLight: false,
    // Raised on every geometry change, so that key views built for the old geometry are rebuilt.
    layoutVersion: 0,
  }),
  getters: {
    // Key units per matrix position; recomputed only when the style list changes.
    keyGeometry(state): KeyBox[][] {
      return computeGeometry(state.keyLayoutStyle)
    },
  },
  actions: {
    // The whole key model of one layer in one call (geometry, the keycodes of all four layers,
    // performance records and advanced-key bindings); `onProgress` hears rows done of six.
    readKeyModel(layer: number, onProgress?: (rowsDone: number, rows: number) => void): Promise<KeyModelReply> {
      return useSdk().readKeyModel({ layer }, (p: any) => onProgress?.(p.current, p.total))
    },
    setKeyLayoutStyle(styles: KeyStyle[][]) {
      this.keyLayoutStyle = styles
      this.layoutVersion++
    },

    setLayout(layout: KeyRecord[][]) {
      this.keyboardLayout = layout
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
    // Writes selectKey.keycode at selectKey.row/col. A layer key goes on the shown layer and leaves
    // the transparent key on every layer above it (those layers would otherwise shadow the layer
    // the key leads to); lower layers are untouched. Each layer's write stands alone.
    async setKeyCode() {
      const { row, col, keycode } = this.selectKey
      if (row === '' || col === '' || keycode === '') return
      const key = this.keyboardLayout[row]?.[col]
      if (!key) return
      if (!isWritableKeycode(keycode)) throw new Error(`keycode ${keycode} cannot be written`)
      const sdk = useSdk()
      const half = this.halfName()
      if (isLayerKey(keycode)) {
        const writes: Promise<unknown>[] = []
        for (let layer = this.fnLayer; layer < 4; layer++) {
          const code = layer === this.fnLayer ? keycode : TRANSPARENT_KEY
          writes.push(
            sdk.setKeyCode({ layer, row, col, keycode: code }).then((r) => {
              key.keyValue = keycode
              key.customKeys[half][layerName(layer)].bindKeyValue = typeof r?.keycode === 'number' ? r.keycode : code
              return r
            }),
          )
        }
        return Promise.all(writes)
      }
      return this.writeLayerCode(key, this.fnLayer, keycode)
    },
    async updateKeyCode(row: number, col: number, keycode: number) {
      const key = this.keyboardLayout[row]?.[col]
      if (!isWritableKeycode(keycode)) throw new Error(`keycode ${keycode} cannot be written`)
      if (!key) return useSdk().setKeyCode({ layer: this.fnLayer, row, col, keycode })
      return this.writeLayerCode(key, this.fnLayer, keycode)
    },
    // One write on `layer`; the model takes the code the keyboard answers with.
    async writeLayerCode(key: KeyRecord, layer: number, keycode: number) {
      const reply = await useSdk().setKeyCode({ layer, row: key.row, col: key.col, keycode })
      const stored = typeof reply?.keycode === 'number' ? reply.keycode : keycode
      if (layer === this.fnLayer) key.keyValue = stored
      key.customKeys[this.halfName()][layerName(layer)].bindKeyValue = stored
      return reply
    },
    // A combination on the first selected position.
    async setCombineKeyCode(keycode: number) {
      const first = this.activeKeys[0]
      if (!first) throw new Error('no key selected')
      const [row, col] = first.split('-').map(Number)
      const key = this.keyboardLayout[row]?.[col]
      if (!key) throw new Error(`no key at ${first}`)
      if (!isWritableKeycode(keycode)) throw new Error(`keycode ${keycode} cannot be written`)
      return this.writeLayerCode(key, this.fnLayer, keycode)
    },
    // Reads back what the keyboard holds at a position on every layer (after a failed write, so the
    // view shows the keyboard's values rather than the intended ones).
    async refreshKey(row: number, col: number) {
      const key = this.keyboardLayout[row]?.[col]
      if (!key) return
      const half = this.halfName()
      await Promise.all(
        LAYERS.map((layer) =>
          useSdk()
            .getKeyCode({ layer, row, col })
            .then((r) => {
              if (!isWritableKeycode(r?.keycode)) return
              key.customKeys[half][layerName(layer)].bindKeyValue = r.keycode
              if (layer === this.fnLayer) key.keyValue = r.keycode
            })
            .catch((e) => console.error(e)),
        ),
      )
    },
    // Writes the factory keycode of every layer of `customKeys` (one OS half) at a position. A
    // default never read (-1, or the erased 0xFFFF) is skipped, never written. Counts what happened.
    async setCustomKeys(row: number, col: number, customKeys: OsHalf, system: 'WIN' | 'MAC') {
      const key = this.keyboardLayout[row]?.[col]
      const tally = { writes: 0, failed: 0, skipped: 0, errors: [] as string[] }
      for (const layer of LAYERS) {
        const record = customKeys[layerName(layer)]
        if (!record) continue
        const code = record.defaultKeycode
        if (!isWritableKeycode(code)) {
          tally.skipped++
          continue
        }
        tally.writes++
        try {
          const reply = await useSdk().setKeyCode({ row, col, layer, keycode: code })
          const stored = typeof reply?.keycode === 'number' ? reply.keycode : code
          record.bindKeyValue = stored
          if (key && layer === this.fnLayer && system === useGlobalStore().system) key.keyValue = stored
        } catch (e) {
          tally.failed++
          tally.errors.push(e instanceof Error ? e.message : String(e))
        }
      }
      return tally
    },
    // Factory keycodes back on every layer of both OS modes: the other mode's first (the keyboard
    // writes keycodes into the mode in force), then the user's own. The user's mode is set again
    // whatever happened in between; if that last step fails the report says so.
    async restoreDefaultLayout(onProgress?: (done: number, total: number) => void): Promise<RestoreReport> {
      const global = useGlobalStore()
      const sdk = useSdk()
      const mode = global.system
      const other = mode === 'MAC' ? 'WIN' : 'MAC'
      const keys = this.keyboardLayout.flat().filter((k) => k.row >= 0 && k.col >= 0)
      const report: RestoreReport = { writes: 0, failed: 0, skipped: 0, osModeRestored: false, errors: [] }
      const total = keys.length * 2
      let done = 0
      const add = (t: { writes: number; failed: number; skipped: number; errors: string[] }) => {
        report.writes += t.writes
        report.failed += t.failed
        report.skipped += t.skipped
        report.errors.push(...t.errors)
      }
      const half = (os: 'WIN' | 'MAC') => (os === 'MAC' ? 'mac' : 'win')
      try {
        let switched = false
        try {
          await sdk.setSystemType(other)
          switched = true
        } catch (e) {
          // Writing the other mode's defaults now would land in the user's mode.
          report.errors.push(e instanceof Error ? e.message : String(e))
        }
        for (const key of keys) {
          if (switched) add(await this.setCustomKeys(key.row, key.col, key.customKeys[half(other)], other))
          else {
            const planned = LAYERS.filter((l) => isWritableKeycode(key.customKeys[half(other)][layerName(l)].defaultKeycode)).length
            report.writes += planned
            report.failed += planned
          }
          onProgress?.(++done, total)
        }
      } finally {
        try {
          await sdk.setSystemType(mode)
          report.osModeRestored = true
        } catch (e) {
          report.errors.push(e instanceof Error ? e.message : String(e))
        }
        global.updateSystem(mode)
      }
      if (!report.osModeRestored) return report
      for (const key of keys) {
        add(await this.setCustomKeys(key.row, key.col, key.customKeys[half(mode)], mode))
        onProgress?.(++done, total)
      }
      return report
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
    // At most two selected: a new click beyond two drops the earliest.
    handleHighLevelKeyClick(position: string) {
      const i = this.activeKeys.indexOf(position)
      if (i >= 0) this.activeKeys.splice(i, 1)
      else if (this.activeKeys.length >= 2) this.activeKeys = [...this.activeKeys.slice(1), position]
      else this.activeKeys.push(position)
    },
    // Wherever A, S, W and D stand on the shown layer, whatever the caps say.
    selectWasdKey() {
      this.activeKeys = this.keyboardLayout.flat().filter((k) => WASD.includes(k.keyValue)).map(positionOf)
    },
    selectAllKey() {
      this.activeKeys = this.keyboardLayout.flat().filter((k) => k.row >= 0 && k.keyValue !== 0).map(positionOf)
    },
    selectReverseKey() {
      const selected = new Set(this.activeKeys)
      this.activeKeys = this.keyboardLayout
        .flat()
        .filter((k) => k.row >= 0 && k.keyValue !== 0 && !selected.has(positionOf(k)))
        .map(positionOf)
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
