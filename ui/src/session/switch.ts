// Switching the device page to another permitted keyboard.
import { useSdk } from '@/device/sdk'
import { t } from '@/i18n'
import { toast } from '@/platform/feedback'
import { useConfigStore } from '@/stores/config'
import { useDeviceStore } from '@/stores/device'
import { usePerformanceStore } from '@/stores/performance'
import { BOOT_LOADER_RUN_MODE, loadDeviceData } from './load'

export async function switchDevice(id: string): Promise<boolean> {
  const device = useDeviceStore()
  const sdk = useSdk()
  device.changeDeviceOver = false
  try {
    await sdk.closeDevice()
    await sdk.init(id)
    device.devices = (await sdk.getDevices()) ?? []
    const record = device.devices.find((d) => d.id === id)
    if (record) {
      device.device = record
      device.setCurrentDevice(record)
    }
    usePerformanceStore().axisList = []
    device.isChangeDevice = true
    await loadDeviceData()
    device.isChangeDevice = false
    toast.success(t('switchDeviceSuccess'))
    if (device.info?.runModeVersion === BOOT_LOADER_RUN_MODE) useConfigStore().setActiveMenuAndDisableOthers('update')
    return true
  } catch (e) {
    console.error(e)
    device.isChangeDevice = false
    return false
  } finally {
    device.changeDeviceOver = true
  }
}
