// The connect page's connect action: take a keyboard into use, make sure it answers,
// then go to the device page.
import { t } from '@/i18n'
import type { MessageKey } from '@/locales'
import { toast } from '@/platform/feedback'
import { checkWiredWirelessConflict, useDeviceStore } from '@/stores/device'

// Catalogue key of the error shown when the keyboard does not answer the version read.
export const NOT_ANSWERING_KEY: MessageKey = 'keyboardPairingWait'

// Resolves true when it went on to the device page. A keyboard plugged in by cable and through its
// receiver at once is not taken: the conflict dialog asks which to use and navigates itself when
// confirmed, so the version read (which has no open keyboard to ask) and its "still pairing" error
// are skipped; the error would contradict the dialog.
export async function connectFromConnectPage(goToDevice: () => unknown): Promise<boolean> {
  const device = useDeviceStore()
  const connected = await device.connectDevice(true)
  if (!connected) {
    const { wiredDevice, wirelessDevice } = checkWiredWirelessConflict(device.devices)
    if (wiredDevice && wirelessDevice) return false
  }
  try {
    if ((await device.getProtocolVersion()) === false) throw new Error('getProtocolVersion failed')
  } catch (e) {
    console.error(e)
    toast.error(t(NOT_ANSWERING_KEY))
    return false
  }
  if (!connected) return false
  await goToDevice()
  return true
}
