// The firmware check: asks the online service for the open keyboard's firmware when the device
// page opens and after a switch to another keyboard, marks whether it is newer than the
// keyboard's, and downloads it so that the update page can offer it at once. A background request:
// a failure only marks that the service offered no firmware.
import type { FirmwarePack } from '@/device/types'
import { failureText, onlineClient } from '@/services/online'
import { useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'

// Resolves with the service's answer when it offered a firmware file, else null; never rejects.
export async function checkFirmware(): Promise<FirmwarePack | null> {
  const device = useDeviceStore()
  const global = useGlobalStore()
  let pack: FirmwarePack
  try {
    pack = await onlineClient().getFirmwarePack()
    if (!pack?.firmware) throw new Error('the answer names no firmware')
  } catch (e) {
    console.info('firmware check:', failureText(e))
    device.httpReturnNoFirmware = true
    // A mark left by the previous keyboard would be wrong for this one.
    device.hasNewVersion = false
    return null
  }
  device.httpReturnNoFirmware = false
  global.firmwares = pack.firmwares ?? []
  const firmware = pack.firmware!
  if (!/\.bin$/i.test(firmware.firmware_name ?? '')) return null
  device.hasNewVersion = firmware.firmware_version !== `v${device.info?.appVersion ?? ''}`
  device.resBin = pack
  await downloadFirmware(firmware.firmware_file)
  return pack
}

// Downloads a firmware file into the device store's binData; a failure keeps the previous bytes.
export async function downloadFirmware(url: string, foreground = false): Promise<boolean> {
  try {
    useDeviceStore().binData = await onlineClient().downloadFirmware(url, { foreground })
    return true
  } catch (e) {
    console.info('firmware download:', failureText(e))
    return false
  }
}
