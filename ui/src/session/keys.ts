// Reading a whole layer of the keyboard model: its rows, every key's bound keycodes on the four
// layers, the performance records and the advanced-key bindings, then the per-key lighting when
// the page is idle. The stores each read their part; the order between them lives here.
import { runWhenIdle } from '@/platform/idle'
import type { KeyRecord } from '@/model/keys'
import { useHighLevelKeyStore } from '@/stores/highLevelKey'
import { useKeyboardStore } from '@/stores/keyboard'
import { usePerformanceStore } from '@/stores/performance'

// A failed row or performance read leaves the previous model in place.
export async function readKeyLayout({ layer }: { layer: number }): Promise<KeyRecord[][]> {
  const keyboard = useKeyboardStore()
  const performance = usePerformanceStore()
  const layout = await keyboard.readLayerRows(layer)
  // Every key-code read goes to the queue at once; each row's performance reads follow when that
  // row's key codes are in, so they queue after all the key-code reads.
  const rowsDone = layout.map(async (rowKeys) => {
    await keyboard.readKeyCodes(rowKeys)
    const results = await performance.getPerformance(rowKeys)
    for (const result of results) {
      const key = rowKeys[result.col]
      const { row: _r, col: _c, keyValue: _k, ...fields } = result
      Object.assign(key.performance, fields)
    }
  })
  await Promise.all(rowsDone)
  keyboard.setLayout(layout)
  await useHighLevelKeyStore().getHighLevelKeys(keyboard.keyboardLayout)
  runWhenIdle(() => {
    keyboard.getKeyCustomLighting().catch((e) => console.error('getLightingCustom:', e))
  })
  return keyboard.keyboardLayout
}
