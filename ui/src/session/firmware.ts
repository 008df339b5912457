// The firmware check: asks the online service for the open keyboard's firmware when the device
// page opens and after a switch to another keyboard, marks whether it is newer than the
// keyboard's, and downloads it so that the update page can offer it at once. A background request:
// a failure only marks that the service offered no firmware.
import type { FirmwareEntry, FirmwarePack } from '@/device/types'
import { compareVersion } from '@/device/version'
import { failureText, onlineClient } from '@/services/online'
import { useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { useUpdateStore, type FirmwareImage } from '@/stores/update'

// The service writes versions as "v1.3.0.0"; the keyboard as "1.3.0.0" or "1-3-0-0".
export function plainVersion(text: string | undefined | null): string {
  return String(text ?? '').trim().replace(/^v/i, '').replace(/-/g, '.')
}

// 1 when `offered` is numerically newer than the keyboard's version, -1 when older, 0 when equal.
export function compareFirmware(offered: string, installed: string): number {
  return compareVersion(plainVersion(offered), plainVersion(installed))
}

// Every query or download starts a new generation; an answer that arrives after a newer one began
// (another keyboard opened, another version chosen) is dropped.
let generation = 0

function forgetOnlineBytes(): void {
  useUpdateStore().onlineImage = null
  useDeviceStore().binData = ''
}

// Resolves with the service's answer when it offered a firmware file, else null; never rejects.
export async function checkFirmware(): Promise<FirmwarePack | null> {
  const device = useDeviceStore()
  const global = useGlobalStore()
  const update = useUpdateStore()
  const mine = ++generation
  forgetOnlineBytes()
  // Another keyboard, or the same one after a write: the firmware is chosen afresh, and a local
  // file chosen for another keyboard is dropped (nothing in the file says which keyboard it is for).
  update.sourceChosen = false
  const keyboard = `${device.device?.vendorId ?? ''}:${device.device?.productId ?? ''}:${device.info?.sn ?? ''}`
  if (update.chosenFor !== keyboard) {
    update.localImage = null
    update.chosenFor = keyboard
  }
  let pack: FirmwarePack
  try {
    pack = await onlineClient().getFirmwarePack()
    if (!pack?.firmware) throw new Error('the answer names no firmware')
  } catch (e) {
    if (mine !== generation) return null
    console.info('firmware check:', failureText(e))
    device.httpReturnNoFirmware = true
    // Marks left by the previous keyboard would be wrong for this one.
    device.hasNewVersion = false
    update.onlineEntry = null
    update.onlineDowngrade = false
    return null
  }
  if (mine !== generation) return null
  device.httpReturnNoFirmware = false
  global.firmwares = pack.firmwares ?? []
  const firmware = pack.firmware!
  if (!/\.bin$/i.test(firmware.firmware_name ?? '')) {
    update.onlineEntry = null
    device.hasNewVersion = false
    return null
  }
  const order = compareFirmware(firmware.firmware_version, device.info?.appVersion ?? '')
  device.hasNewVersion = order > 0
  update.onlineDowngrade = order < 0
  device.resBin = pack
  update.onlineEntry = firmware
  await download(firmware, mine)
  return pack
}

async function download(entry: FirmwareEntry, mine: number, foreground = false): Promise<FirmwareImage | null> {
  const device = useDeviceStore()
  const boardId = device.info?.boardId ?? null
  const update = useUpdateStore()
  update.downloading = true
  try {
    const bytes = await onlineClient().downloadFirmware(entry.firmware_file, { foreground })
    if (mine !== generation) return null
    const image: FirmwareImage = {
      source: 'online',
      name: entry.firmware_name ?? entry.firmware_file.split('/').pop() ?? entry.firmware_version,
      bytes,
      boardId,
      version: entry.firmware_version,
    }
    update.onlineImage = image
    device.binData = bytes
    return image
  } catch (e) {
    console.info('firmware download:', failureText(e))
    return null
  } finally {
    if (mine === generation) update.downloading = false
  }
}

// Downloads one version the service offers (the history chooser) and makes it the online choice,
// only once its bytes are here: a failed download leaves no bytes and the previous version named.
export async function chooseFirmwareVersion(entry: FirmwareEntry): Promise<boolean> {
  const device = useDeviceStore()
  const update = useUpdateStore()
  const mine = ++generation
  forgetOnlineBytes()
  const image = await download(entry, mine, true)
  if (!image) return false
  const pack = (device.resBin && typeof device.resBin === 'object' ? device.resBin : {}) as FirmwarePack
  device.resBin = { ...pack, firmware: entry }
  update.onlineEntry = entry
  update.onlineDowngrade = compareFirmware(entry.firmware_version, device.info?.appVersion ?? '') < 0
  update.source = 'online'
  update.sourceChosen = true
  return true
}
