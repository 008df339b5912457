// The device session: which permitted keyboard is in use, what it said about itself, and the
// plug and unplug handling.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { DeviceInfo, DeviceRecord, ProtocolVersion, UsbChange } from '@/device/types'
import { bus } from '@/platform/bus'
import { confirmDialog } from '@/platform/feedback'
import { t } from '@/i18n'
// The usage pages and products come from the file the core is built with, so both sides agree.
import catalog from '../../../data/device_catalog.json'

// The keyboard's vendor page when it is on a cable, and when it talks through its receiver.
export const WIRED_USAGE_PAGE = catalog.usagePages.cable
export const WIRELESS_USAGE_PAGE = catalog.usagePages.receiver
export const TRIPLE_MODE_SUBTYPE = 1
export const TOUCH_SUBTYPES = [13, 15]

// The cable interfaces of the chooser's products.
export const permissionFilters = catalog.permissionFilters.filter((f) => f.usagePage === WIRED_USAGE_PAGE)

// Finds a cable/receiver pair: among records sharing vendor and product id, the first group that
// has both a receiver and a cable record.
export function checkWiredWirelessConflict(records: DeviceRecord[]): {
  wirelessDevice?: DeviceRecord
  wiredDevice?: DeviceRecord
} {
  const groups = new Map<string, DeviceRecord[]>()
  for (const record of records) {
    const key = `${record.vendorId}:${record.productId}`
    if (!groups.has(key)) groups.set(key, [])
    groups.get(key)!.push(record)
  }
  let result: { wirelessDevice?: DeviceRecord; wiredDevice?: DeviceRecord } = {}
  for (const group of groups.values()) {
    if (group.length < 2) continue
    const wirelessDevice = group.find((r) => r.usagePage === WIRELESS_USAGE_PAGE)
    const wiredDevice = group.find((r) => r.usagePage === WIRED_USAGE_PAGE)
    result = { wirelessDevice, wiredDevice }
    if (wirelessDevice && wiredDevice) break
  }
  return result
}

let usbSubscribed = false

export const useDeviceStore = defineStore('device', {
  state: () => ({
    currentDevice: { vendorId: 0, productId: 0 },
    device: null as DeviceRecord | null,
    devices: [] as DeviceRecord[],
    connectDeviceStatus: false,
    isChangeDevice: false,
    changeDeviceOver: null as boolean | null,
    version: { mainVersion: 0, subVersion: 0, hardwareVersion: 0, softwareVersion: 0 } as ProtocolVersion,
    info: null as DeviceInfo | null,
    isthreeDevice: false,
    isTouchDevice: false,
    configs: permissionFilters.map((f) => ({ ...f })),
    isUpdate: false,
    hasNewVersion: false,
    resBin: '' as unknown,
    binData: '' as unknown,
    httpReturnNoFirmware: false,
    requestDeviceStatus: null as string | null,
    report: [] as unknown[],
    delayTime: 0,
  }),
  persist: { paths: ['currentDevice'] },
  getters: {
    deviceId: (state) => state.device?.id,
    deviceHid: (state) => state.device?.data,
  },
  actions: {
    async connectDevice(fromConnectPage = false): Promise<boolean> {
      void fromConnectPage
      try {
        const sdk = useSdk()
        if (!usbSubscribed) {
          usbSubscribed = true
          sdk.on('usbChange', (payload: UsbChange) => this.handleUsbChange(payload))
        }
        const devices = (await sdk.getDevices()) ?? []
        this.devices = devices
        if (devices.length === 0) return false
        let chosen: DeviceRecord | undefined
        const { vendorId, productId } = this.currentDevice
        if (vendorId && productId && globalThis.location?.href.includes('/device')) {
          chosen = devices.find((d) => d.vendorId === vendorId && d.productId === productId)
        }
        if (!chosen) {
          const { wiredDevice, wirelessDevice } = checkWiredWirelessConflict(devices)
          if (wiredDevice && wirelessDevice) return this.handleWiredWirelessConflict(wiredDevice)
          chosen = devices[0]
        }
        await sdk.init(chosen.id)
        this.device = chosen
        this.connectDeviceStatus = true
        return true
      } catch (e) {
        console.error(e)
        return false
      }
    },

    // Asks the user to take the cable record; answers false at once, the dialog connects later.
    handleWiredWirelessConflict(wired: DeviceRecord): false {
      confirmDialog(t('wiredWirelessConflict'), t('wiredWirelessConflictDesc'), {
        confirm: t('common.confirm'),
        cancel: t('common.cancel'),
      }).then(async (confirmed) => {
        if (!confirmed) return
        try {
          await useSdk().init(wired.id)
          this.device = wired
          this.connectDeviceStatus = true
          bus.emit('navigateToDevice')
        } catch (e) {
          console.error(e)
        }
      })
      return false
    },

    handleUsbChange(payload: UsbChange) {
      if (!payload) return
      if (payload.type === 'connect' && payload.reconnect) {
        this.changeDeviceOver = true
        setTimeout(() => {
          this.changeDeviceOver = null
        }, 0)
      }
      const device = payload.device
      if (
        (payload.type === 'disconnect' || payload.type === 'isUpgrading_disconnect') &&
        device &&
        device.vendorId === this.currentDevice.vendorId &&
        device.productId === this.currentDevice.productId &&
        !this.isUpdate
      ) {
        bus.emit('disconnect', this.isUpdate)
      }
      if ((payload.type === 'connect' || payload.type === 'disconnect') && !this.isUpdate) {
        useSdk()
          .getDevices()
          .then((devices) => {
            this.devices = devices ?? []
          })
          .catch((e) => console.error(e))
      }
    },

    async getProtocolVersion(): Promise<ProtocolVersion | false> {
      try {
        this.version = await useSdk().getProtocolVersion()
        return this.version
      } catch (e) {
        console.error(e)
        return false
      }
    },
    async getDeviceInfo() {
      const info = await useSdk().getDevicesInfo()
      this.info = info
      this.isthreeDevice = info.type === 1 && info.subType === TRIPLE_MODE_SUBTYPE
      this.isTouchDevice = info.type === 1 && TOUCH_SUBTYPES.includes(info.subType)
      return info
    },
    getDeviceFunction() {
      return useSdk().getDeviceFeature()
    },
    setUpdateStatus(flag: boolean) {
      this.isUpdate = flag
    },
    setCurrentDevice(record: { vendorId: number; productId: number }) {
      this.currentDevice = { vendorId: record.vendorId, productId: record.productId }
    },
    updateDevice(data: Uint8Array, progress?: (p: unknown) => void) {
      return useSdk().upgrade(data, progress)
    },
    appToBoot() {
      return useSdk().appToBoot()
    },
    bootToApp() {
      return useSdk().bootToApp()
    },
  },
})

// For tests: forget the usbChange subscription so a fresh sdk gets one.
export function resetDeviceSession(): void {
  usbSubscribed = false
}
