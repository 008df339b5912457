// What the remap page and the keyboard view do with the keyboard: assigning a code to a key (by
// drop or by click), combinations, the layer and OS-mode buttons and the factory restore. Each
// write is awaited; a refused or failed one says why and leaves the view on the keyboard's values.
import { ref } from 'vue'
import { t } from '@/i18n'
import { coreText } from '@/platform/coreTexts'
import { confirmDialog, showLoading, toast } from '@/platform/feedback'
import { encodeCombination, isLayerKey, isWritableKeycode, type Modifier } from '@/model/keycodes'
import { failureText } from '@/services/online'
import { useGlobalStore } from '@/stores/global'
import { useKeyboardStore } from '@/stores/keyboard'
import { keyReadProgress, readKeyLayout } from './keys'
import { loadPageData } from './pageData'
import { setSystem } from './system'

// True while a restore or an OS-mode switch rewrites the keyboard; with a layer read running this
// blocks every edit, since the read's result would replace what the edit wrote.
export const remapBusy = ref(false)

export const errorText = (e: unknown) => coreText(failureText(e))

export function editsBlocked(): boolean {
  return remapBusy.value || keyReadProgress.value !== null
}

function refuseWhileBusy(): boolean {
  if (!editsBlocked()) return false
  toast.warning(t('remapWaitForRead'))
  return true
}

const isKnob = (row: number, col: number) => useKeyboardStore().keyGeometry[row]?.[col]?.type === 'knob'

export type AssignResult = 'written' | 'refused' | 'cancelled' | 'failed'

// Gives the key at row/col the code `keycode` on the shown layer: the drop onto a key, and the
// click on a palette key while a key is selected.
export async function assignKeycode(row: number, col: number, keycode: number): Promise<AssignResult> {
  const keyboard = useKeyboardStore()
  const key = keyboard.keyboardLayout[row]?.[col]
  if (!key || key.row < 0) return 'refused'
  if (refuseWhileBusy()) return 'refused'
  if (key.advancedKeys.advancedType !== '') {
    toast.error(t('isExistAdanceKey'))
    return 'refused'
  }
  if (isKnob(row, col)) return 'refused'
  if (!isWritableKeycode(keycode)) {
    toast.warning(t('remapCodeNotRead'))
    return 'refused'
  }
  if (isLayerKey(keycode) && keyboard.fnLayer !== 3) {
    const ok = await confirmDialog(t('keyboardDialogTitle'), t('keyboardFnClearTip'), {
      confirm: t('common.confirm'),
      cancel: t('common.cancel'),
    })
    if (!ok) return 'cancelled'
  }
  keyboard.updateSelectKey({ row, col })
  keyboard.updateSelectKeycode(keycode)
  try {
    await keyboard.setKeyCode()
    return 'written'
  } catch (e) {
    toast.error(t('remapWriteFailed', { message: errorText(e) }))
    await keyboard.refreshKey(row, col)
    return 'failed'
  }
}

// The gamepad page's right-click: the factory code back on the shown layer.
export async function restoreKeyDefault(row: number, col: number): Promise<AssignResult> {
  const keyboard = useKeyboardStore()
  const key = keyboard.keyboardLayout[row]?.[col]
  if (!key) return 'refused'
  if (refuseWhileBusy()) return 'refused'
  const code = key.customKeys[keyboard.halfName()][`fn${keyboard.fnLayer}` as 'fn0'].defaultKeycode
  if (!isWritableKeycode(code)) {
    toast.warning(t('remapCodeNotRead'))
    return 'refused'
  }
  try {
    await keyboard.updateKeyCode(row, col, code)
    return 'written'
  } catch (e) {
    toast.error(t('remapWriteFailed', { message: errorText(e) }))
    await keyboard.refreshKey(row, col)
    return 'failed'
  }
}

// Builds and writes a combination on the first selected key; the checks run in the order the
// user meets them.
export async function applyCombination(modifiers: readonly Modifier[], baseKey: number | null): Promise<boolean> {
  const keyboard = useKeyboardStore()
  if (keyboard.activeKeys.length === 0) {
    toast.error(t('combineSelectTriggerFirst'))
    return false
  }
  if (baseKey === null) {
    toast.error(t('combineSelectKeyFirst'))
    return false
  }
  if (modifiers.length === 0) {
    toast.error(t('combineSelectModifier'))
    return false
  }
  if (refuseWhileBusy()) return false
  const code = encodeCombination(modifiers, baseKey)
  const [row, col] = keyboard.activeKeys[0].split('-').map(Number)
  if (keyboard.keyboardLayout[row]?.[col]?.advancedKeys.advancedType !== '') {
    toast.error(t('isExistAdanceKey'))
    return false
  }
  try {
    await keyboard.setCombineKeyCode(code)
  } catch (e) {
    toast.error(t('remapWriteFailed', { message: errorText(e) }))
    await keyboard.refreshKey(row, col)
    return false
  }
  toast.success(t('combineSetSuccess'))
  keyboard.cancelSelectKey()
  return true
}

// Reads `layer` under the overlay, so that nothing is edited while the read runs.
export async function showLayer(layer: number): Promise<boolean> {
  const keyboard = useKeyboardStore()
  if (remapBusy.value) return false
  keyboard.checkFnLayer(layer)
  const overlay = showLoading(t('loadingData'))
  try {
    await readKeyLayout({ layer })
    return true
  } catch (e) {
    toast.error(t('remapReadFailed', { message: errorText(e) }))
    return false
  } finally {
    overlay.close()
  }
}

export async function switchOsMode(mode: 'WIN' | 'MAC'): Promise<boolean> {
  const global = useGlobalStore()
  const keyboard = useKeyboardStore()
  if (mode === global.system || editsBlocked()) return false
  const ok = await confirmDialog(t('keyboardDialogTitle'), t('keyboardDialogBody'), {
    confirm: t('common.confirm'),
    cancel: t('common.cancel'),
  })
  if (!ok) return false
  remapBusy.value = true
  const overlay = showLoading(t('loadingData'))
  try {
    await setSystem(mode)
  } catch (e) {
    toast.error(t('remapSwitchFailed', { message: errorText(e) }))
    return false
  } finally {
    remapBusy.value = false
    overlay.close()
  }
  keyboard.checkFnLayer(0)
  keyboard.cancelSelectKey()
  if (!(await showLayer(0))) return false
  toast.success(t('keyboardSwitchSuccess'))
  return true
}

// Rewrites every layer of both OS modes with the factory keycodes, after asking; shows how far it
// has come and, at the end, what could not be done.
export async function restoreFactoryLayout(): Promise<boolean> {
  const keyboard = useKeyboardStore()
  if (editsBlocked()) return false
  const ok = await confirmDialog(t('keyboardDialogTitle'), t('remapRestoreConfirm'), {
    confirm: t('common.confirm'),
    cancel: t('common.cancel'),
  })
  if (!ok) return false
  remapBusy.value = true
  const overlay = showLoading(t('restoreing'))
  let report
  try {
    // The factory keycodes are read when the page is first shown; a restore right after waits.
    await loadPageData('customKey')
    report = await keyboard.restoreDefaultLayout((done, total) =>
      overlay.setText(`${t('restoreing')} ${Math.round((done / total) * 100)}%`),
    )
  } catch (e) {
    toast.error(t('remapRestoreFailed', { message: errorText(e) }))
    return false
  } finally {
    remapBusy.value = false
    overlay.close()
  }
  await showLayer(keyboard.fnLayer)
  if (!report.osModeRestored) {
    toast.error(t('remapRestoreModeLost', { mode: useGlobalStore().system, message: errorText(report.errors.at(-1)) }))
    return false
  }
  if (report.failed > 0) {
    toast.error(t('remapRestoreWritesFailed', { failed: report.failed, total: report.writes }))
    return false
  }
  if (report.skipped > 0) toast.warning(t('remapRestoreSkipped', { n: report.skipped }), 6000)
  else toast.success(t('remapRestoreDone'))
  return true
}

// A palette key was clicked: it becomes the code in hand and, with a key selected on the keyboard
// view, lands on that key as a drop would.
export async function pickPaletteCode(code: number): Promise<AssignResult | 'picked'> {
  const keyboard = useKeyboardStore()
  keyboard.updateSelectKeycode(code)
  const first = keyboard.activeKeys[0]
  if (!first) return 'picked'
  const [row, col] = first.split('-').map(Number)
  return assignKeycode(row, col, code)
}
