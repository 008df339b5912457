// Choosing another stored profile from the device page's left column.
import { t } from '@/i18n'
import { coreText } from '@/platform/coreTexts'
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
// keyboard took the profile; a refused write is shown with its reason and leaves the previous
// profile current.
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
    toast.error(t('configSwitchFailed', { message: coreText(e) }))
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

// The keyboard keeps a profile name in 32 bytes of UTF-8; the rename field takes at most 10
// characters, so that a name fits the cards and the switcher.
export const CONFIG_NAME_MAX_CHARS = 10
export const CONFIG_NAME_MAX_BYTES = 32

// Letters and decimal digits of any script (kana, Hangul, Turkish ç ş ğ İ, Chinese and the rest);
// punctuation, spaces, symbols and emoji are dropped.
const NAME_CHARACTER = /^[\p{L}\p{Nd}]$/u
const utf8 = new TextEncoder()

// What the rename field keeps of a typed or pasted text: the allowed characters, composed (a
// decomposed "ç" stays one letter), then cut to the character limit and, by whole characters from
// the end, to the keyboard's byte limit.
export function filterConfigName(text: string): string {
  const kept = Array.from(text.normalize('NFC'))
    .filter((c) => NAME_CHARACTER.test(c))
    .slice(0, CONFIG_NAME_MAX_CHARS)
  while (kept.length > 0 && utf8.encode(kept.join('')).length > CONFIG_NAME_MAX_BYTES) kept.pop()
  return kept.join('')
}

// Names the profile at `index` (0 for Config1). The page's name changes only once the keyboard
// took the write, and then to what the keyboard reads back; a blank name writes nothing (null).
// A refused write rejects and leaves the shown name as it was.
export async function renameProfile(index: number, text: string): Promise<string | null> {
  const global = useGlobalStore()
  const name = filterConfigName(text)
  if (!name) return null
  await global.setConfigName(index, name)
  let stored = name
  try {
    stored = String((await global.getConfigName(index)) ?? '')
  } catch (e) {
    // The write was answered; a lost read-back does not undo it.
    console.error('getConfigName:', e)
  }
  if (!stored) throw new Error(t('configRenameNotKept'))
  const names = [...global.storedConfigNames]
  names[index] = stored
  global.storedConfigNames = names
  return stored
}
