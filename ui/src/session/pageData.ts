// Reads that only one page needs, made when that page is first shown after a data load rather
// than during the load itself: the macros for the macro page, the factory keycodes for the remap
// and gamepad pages. A full data load (device or profile switch, factory reset) forgets them.
import { isVersionAtLeast, Gates } from '@/device/version'
import { useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { useKeyboardStore } from '@/stores/keyboard'
import { useMacroStore } from '@/stores/macro'

const PAGE_READS: Record<string, readonly string[]> = {
  macro: ['macros'],
  customKey: ['factoryKeycodes'],
  handle: ['factoryKeycodes'],
}

const done = new Map<string, Promise<void>>()

function read(what: string): Promise<void> {
  if (what === 'macros') return useMacroStore().getMacroAllData(useGlobalStore().macroCount).then(() => undefined)
  if (!isVersionAtLeast(useDeviceStore().version, Gates.factoryLayout)) return Promise.resolve()
  return useKeyboardStore().getDefaultKeyLayout()
}

// Forgets what was read, so that the next page shown reads it again.
export function resetPageData(): void {
  done.clear()
}

// Reads what `page` needs and has not been read since the last data load; a failed read is logged
// and tried again the next time the page is shown.
export async function loadPageData(page: string): Promise<void> {
  for (const what of PAGE_READS[page] ?? []) {
    let pending = done.get(what)
    if (!pending) {
      pending = read(what).catch((e) => {
        done.delete(what)
        console.error(`${what}:`, e)
      })
      done.set(what, pending)
    }
    await pending
  }
}
