// Switching the device page to another permitted keyboard, and permitting one more.
import { useSdk } from '@/device/sdk'
import { t } from '@/i18n'
import { toast } from '@/platform/feedback'
import { runWhenIdle } from '@/platform/idle'
import { useConfigStore } from '@/stores/config'
import { useDeviceStore } from '@/stores/device'
import { usePerformanceStore } from '@/stores/performance'
import { checkFirmware } from './firmware'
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
    runWhenIdle(() => void checkFirmware())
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

export type AddDeviceOutcome = 'added' | 'nothingNew' | 'cancelled' | 'failed'

// Opens the host's device chooser for keyboards not yet permitted. The host asks the page only
// when it has something to offer: no question before the answer means there was nothing new.
export async function addDevice(): Promise<AddDeviceOutcome> {
  const sdk = useSdk()
  const device = useDeviceStore()
  let asked = false
  const stopListening = sdk.on('chooseDevice', () => {
    asked = true
  })
  try {
    const added = await sdk.requestDevice()
    if (added) {
      toast.success(t('addDeviceSuccess'))
      device.devices = (await sdk.getDevices()) ?? []
      return 'added'
    }
    if (!asked) {
      toast.info(t('addDeviceNothingNew'))
      return 'nothingNew'
    }
    return 'cancelled'
  } catch (e) {
    console.error('请求新 HID 设备失败:', e)
    return 'failed'
  } finally {
    stopListening()
  }
}
