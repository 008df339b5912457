// The keyboard's OS mode.
import { useSdk } from '@/device/sdk'
import { useGlobalStore } from '@/stores/global'
import { useKeyboardStore } from '@/stores/keyboard'

// Writes the OS mode, then re-reads every key's keycodes on layers 0-3 into the other OS half.
export async function setSystem(os?: 'WIN' | 'MAC') {
  const global = useGlobalStore()
  const keyboard = useKeyboardStore()
  const sdk = useSdk()
  const before = global.system
  const target = os ?? global.system
  const reply = await sdk.setSystemType(target)
  global.updateSystem(target)
  const half = before === 'MAC' ? 'win' : 'mac'
  const reads: Promise<void>[] = []
  for (const row of keyboard.keyboardLayout) {
    for (const key of row) {
      for (let layer = 0; layer < 4; layer++) {
        reads.push(
          sdk
            .getKeyCode({ layer, row: key.row, col: key.col })
            .then((r) => {
              if (r && r.keycode !== -1) key.customKeys[half][`fn${layer}` as 'fn0'].bindKeyValue = r.keycode
            })
            .catch((e) => console.error(e)),
        )
      }
    }
  }
  await Promise.all(reads)
  return reply
}
