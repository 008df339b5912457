// The connect page's connect action: take a keyboard into use, make sure it answers,
// then go to the device page.
import { ref } from 'vue'
import { t } from '@/i18n'
import type { MessageKey } from '@/locales'
import { toast } from '@/platform/feedback'
import { WIRELESS_USAGE_PAGE, checkWiredWirelessConflict, useDeviceStore } from '@/stores/device'

// The pairing message: only for a keyboard reached through its receiver, which answers nothing
// until it is paired with that receiver.
export const PAIRING_KEY: MessageKey = 'keyboardPairingWait'

// True while a connect runs: the button shows that it is working and a second press waits.
export const connecting = ref(false)

// Resolves true when it went on to the device page. A keyboard plugged in by cable and through its
// receiver at once is not taken: the conflict dialog asks which to use and navigates itself when
// confirmed, so the version read (which has no open keyboard to ask) and its error are skipped;
// the error would contradict the dialog.
export async function connectFromConnectPage(goToDevice: () => unknown): Promise<boolean> {
  if (connecting.value) return false
  connecting.value = true
  try {
    return await connect(goToDevice)
  } finally {
    connecting.value = false
  }
}

async function connect(goToDevice: () => unknown): Promise<boolean> {
  const device = useDeviceStore()
  const connected = await device.connectDevice(true)
  if (!connected) {
    const { wiredDevice, wirelessDevice } = checkWiredWirelessConflict(device.devices)
    if (wiredDevice && wirelessDevice) return false
    if (device.devices.length === 0) {
      toast.error(t('noKeyboardFound'))
      return false
    }
  }
  try {
    if ((await device.getProtocolVersion()) === false) throw new Error('getProtocolVersion failed')
  } catch (e) {
    console.error(e)
    const link = device.device ?? device.devices[0]
    toast.error(t(link?.usagePage === WIRELESS_USAGE_PAGE ? PAIRING_KEY : 'keyboardNotAnswering'))
    return false
  }
  if (!connected) return false
  await goToDevice()
  return true
}
