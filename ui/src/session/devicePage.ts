// What the device page does around its pages: the keyboard's own notices (a profile switched on
// the keyboard, a custom mode), the menu choice, and the work when the page opens.
import { useSdk } from '@/device/sdk'
import { t } from '@/i18n'
import type { MessageKey } from '@/locales'
import { bus } from '@/platform/bus'
import { toast } from '@/platform/feedback'
import { debounce, runWhenIdle } from '@/platform/idle'
import { useConfigStore } from '@/stores/config'
import { useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { useKeyboardStore } from '@/stores/keyboard'
import { useTouchStore } from '@/stores/touch'
import { checkFirmware } from './firmware'
import { readKeyLayout } from './keys'
import { BOOT_LOADER_RUN_MODE, loadDeviceData, reloadAfterNotice } from './load'

const CUSTOM_MODES: MessageKey[] = ['customModeOffice', 'customModeCsgo', 'customModeValorantAd', 'customModeValorantRelease', 'customModeUser']
const CUSTOM_MODE_BOARD = 3670017

// Makes `key` the active menu entry (a disabled one does nothing); back on layer 0 first when a
// page left the model on another layer.
export async function openMenuItem(key: string): Promise<void> {
  const config = useConfigStore()
  const keyboard = useKeyboardStore()
  if (config.disabledMenu.includes(key)) return
  config.activeMenu = key
  if (keyboard.fnLayer !== 0) {
    keyboard.checkFnLayer(0)
    await readKeyLayout({ layer: 0 }).catch((e) => console.error(e))
  }
  bus.emit('menu-click', { value: key })
}

// Listens to the keyboard's notices while the device page is open; the returned function stops.
export function watchKeyboardNotices(): () => void {
  const sdk = useSdk()
  const device = useDeviceStore()
  const global = useGlobalStore()
  // Profile switched on the keyboard itself; the first notice after the page opens is ignored.
  let firstSwitchConfig = true
  const onSwitchConfig = debounce(async (payload: any) => {
    if (firstSwitchConfig) {
      firstSwitchConfig = false
      return
    }
    const slot: string | undefined = payload?.key ?? payload?.value ?? payload
    if (typeof slot !== 'string' || slot === global.currentConfig) return
    const index = global.configList.indexOf(slot)
    toast.success(`${t('configSwitchSuccess')}${global.configNames[index] ?? slot}`)
    global.updateCurrentConfig(slot)
    await reloadAfterNotice()
  }, 500)
  const onCustomCommand = debounce(async (payload: any) => {
    if (device.info?.boardId !== CUSTOM_MODE_BOARD) return
    const mode = Number(payload?.mode ?? payload)
    const key = CUSTOM_MODES[mode]
    if (!key) return
    toast.success(t(key))
    await reloadAfterNotice()
  }, 500)
  const offSwitch = sdk.on('switchConfig', onSwitchConfig)
  const offCustom = sdk.on('customCommand', onCustomCommand)
  return () => {
    offSwitch()
    offCustom()
    onSwitchConfig.cancel()
    onCustomCommand.cancel()
  }
}

// The device page opened: read everything, then check for firmware when the page is idle; a
// keyboard in its boot loader gets only the update page.
export async function openDevicePage(): Promise<void> {
  const device = useDeviceStore()
  if (device.isTouchDevice) useTouchStore().getHapticRuntimeStatus().catch(() => undefined)
  await loadDeviceData()
  runWhenIdle(() => void checkFirmware())
  if (device.info?.runModeVersion === BOOT_LOADER_RUN_MODE) useConfigStore().setActiveMenuAndDisableOthers('update')
}
