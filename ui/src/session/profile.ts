// Choosing another stored profile from the device page's left column.
import { t } from '@/i18n'
import { toast } from '@/platform/feedback'
import { useGlobalStore } from '@/stores/global'
import { loadDeviceData } from './load'

// The display name of a slot: "Config3" is the third entry of the names read from the keyboard.
export function profileName(slot: string | null): string {
  if (!slot) return ''
  const number = Number(/^Config(\d+)$/.exec(slot)?.[1])
  return useGlobalStore().configNames[number - 1] || slot
}

let switching = false

// Makes slot the keyboard's current profile and reloads everything for it. Resolves true when the
// keyboard took the profile; a refused write is logged and leaves the previous profile current.
export async function switchProfile(slot: string): Promise<boolean> {
  const global = useGlobalStore()
  if (switching || slot === global.currentConfig) return false
  switching = true
  const previous = global.currentConfig
  let written = true
  global.updateCurrentConfig(slot)
  // The write goes to the device queue ahead of the load's reads; the load then reads the current
  // profile back, so a failed write ends with the keyboard's own answer (or the previous profile
  // when that read does not happen either).
  const write = global.setConfig().catch((e) => {
    console.error('setConfig:', e)
    written = false
    if (global.currentConfig === slot) global.currentConfig = previous
  })
  try {
    await loadDeviceData()
  } catch (e) {
    console.error(e)
  } finally {
    await write
    switching = false
  }
  if (!written || global.currentConfig !== slot) return false
  toast.success(`${t('configSwitchSuccess')}${profileName(slot)}`)
  return true
}
