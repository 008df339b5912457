// Reading a whole layer of the keyboard model: the geometry, every key's bound keycodes on the four
// layers, the performance records and the advanced-key bindings, in one call that the core runs
// with every read queued at once; then the per-key lighting when the page is idle. The stores
// each take their part; the order between them lives here.
import { ref } from 'vue'
import { runWhenIdle } from '@/platform/idle'
import { COLS, ROWS, makeKeyRecord, type KeyRecord } from '@/model/keys'
import { useHighLevelKeyStore } from '@/stores/highLevelKey'
import { useKeyboardStore } from '@/stores/keyboard'
import { usePerformanceStore } from '@/stores/performance'

// Rows of the shown layer read so far while a read runs (the load's progress bar); null otherwise.
export const keyReadProgress = ref<{ current: number; total: number } | null>(null)

// A failed row or performance read leaves the previous model in place and rejects. Geometry or
// advanced keys that could not be read keep what the model had, and the read rejects after the
// rest of the model was taken, naming them.
export async function readKeyLayout({ layer }: { layer: number }): Promise<KeyRecord[][]> {
  const keyboard = useKeyboardStore()
  keyReadProgress.value = { current: 0, total: ROWS }
  let model
  try {
    model = await keyboard.readKeyModel(layer, (current, total) => {
      keyReadProgress.value = { current, total }
    })
  } finally {
    keyReadProgress.value = null
  }
  if (model.keyLayoutStyle.length === ROWS) keyboard.setKeyLayoutStyle(model.keyLayoutStyle)
  const previous = keyboard.keyboardLayout
  const layout: KeyRecord[][] = model.layers[layer].map((codes, row) =>
    Array.from({ length: COLS }, (_, col) => makeKeyRecord(row, col, codes[col] ?? 0, previous[row]?.[col])),
  )
  // Both OS halves take the keycodes the keyboard reports for its current mode; a layer whose
  // keycode could not be read keeps the shown layer's.
  for (const rowKeys of layout) {
    for (const key of rowKeys) {
      for (let l = 0; l < 4; l++) {
        const code = model.layers[l]?.[key.row]?.[key.col]
        if (code === null || code === undefined) continue
        key.customKeys.win[`fn${l}` as 'fn0'].bindKeyValue = code
        key.customKeys.mac[`fn${l}` as 'fn0'].bindKeyValue = code
      }
    }
  }
  usePerformanceStore().applyPerformance(layout, model.performance)
  keyboard.setLayout(layout)
  useHighLevelKeyStore().applyBindings(keyboard.keyboardLayout, model.higherKeys)
  runWhenIdle(() => {
    keyboard.getKeyCustomLighting().catch((e) => console.error('getLightingCustom:', e))
  })
  const missing = model.failures.filter((f) => f.startsWith('getKeyLayoutStyle') || f.startsWith('getHigherKey'))
  if (missing.length > 0) throw new Error(`not read: ${missing.join(', ')}`)
  return keyboard.keyboardLayout
}
