// The keyboard model: geometry and, per matrix position, the key record (model/keys). Reading a
// whole layer with its performance and advanced-key records is the session's (session/keys).
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { KeyModelReply, KeyStyle } from '@/device/types'
import { COLS, ROWS, emptyLayout, makeKeyRecord, type KeyRecord } from '@/model/keys'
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
    // The whole key model of one layer in one call (geometry, the keycodes of all four layers,
    // performance records and advanced-key bindings); `onProgress` hears rows done of six.
    readKeyModel(layer: number, onProgress?: (rowsDone: number, rows: number) => void): Promise<KeyModelReply> {
      return useSdk().readKeyModel({ layer }, (p: any) => onProgress?.(p.current, p.total))
    },
    setKeyLayoutStyle(styles: KeyStyle[][]) {
      this.keyLayoutStyle = styles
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
