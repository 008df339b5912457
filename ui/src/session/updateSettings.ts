// The settings row of the update page: lighting sleep delay, report rate and the two wireless
// sleep delays. Every write is awaited; after a failure the value is read back from the keyboard
// so that the page shows what the keyboard holds.
import { reactive } from 'vue'
import { isVersionAtLeast, Gates } from '@/device/version'
import { t } from '@/i18n'
import { toast } from '@/platform/feedback'
import { failureText } from '@/services/online'
import { useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { useThreeModeStore } from '@/stores/threeMode'

export const LIGHTING_SLEEP_OPTIONS = [1, 2, 3, 5, 10, 15, 20, 25, 30, 45, 60, 120, 0]
export const WIRELESS_SLEEP_OPTIONS = [1, 2, 3, 5, 10, 15, 20, 25, 30, 45, 60, 120]

export function sleepLabelKey(minutes: number): string {
  return minutes === 0 ? 'sleep_never' : `sleep_${minutes}min`
}

export interface RateOption {
  label: string
  value: number
  key: string
}

// What the row shows; null while unknown (not read, or the read failed).
export const settings = reactive({
  lightingSleep: null as number | null,
  rates: [] as RateOption[],
  rate: null as string | null,
  shallowSleep: null as number | null,
  deepSleep: null as number | null,
  // A write in flight: its control is disabled until the keyboard answered.
  writing: '' as '' | 'lightingSleep' | 'rate' | 'wirelessSleep',
})

export function offersLightingSleep(): boolean {
  return isVersionAtLeast(useDeviceStore().version, Gates.lightingSleep)
}

export function offersReportRate(): boolean {
  return isVersionAtLeast(useDeviceStore().version, Gates.reportRate)
}

export function offersWirelessSleep(): boolean {
  const device = useDeviceStore()
  return device.isthreeDevice && isVersionAtLeast(device.version, Gates.lightingSleep)
}

async function readLightingSleep(): Promise<void> {
  try {
    settings.lightingSleep = await useGlobalStore().getLightingSleepTime()
  } catch (e) {
    settings.lightingSleep = null
    console.error('getLightingSleepTime:', e)
    toast.error(t('updateGetSleepFail'))
  }
}

async function readReportRate(): Promise<void> {
  const global = useGlobalStore()
  try {
    settings.rates = await global.getRateOfReturnList()
    const key = await global.getRateOfReturnKey()
    settings.rate = settings.rates.some((r) => r.key === key) ? key : null
  } catch (e) {
    settings.rate = null
    console.error('report rate:', e)
    toast.error(`${t('updateGetRateFail')} ${failureText(e)}`)
  }
}

async function readWirelessSleep(): Promise<void> {
  const threeMode = useThreeModeStore()
  try {
    const reply = await threeMode.getThreeModeSleepTime()
    settings.shallowSleep = reply.shallowSleepTime ?? 0
    settings.deepSleep = reply.deepSleepTime ?? 0
  } catch (e) {
    settings.shallowSleep = null
    settings.deepSleep = null
    toast.error(t('updateGetSleepFail'))
  }
}

// Reads what the row shows; for a keyboard in its boot loader nothing is asked.
export async function readSettings(): Promise<void> {
  if (offersLightingSleep()) await readLightingSleep()
  if (offersReportRate()) await readReportRate()
  if (offersWirelessSleep()) await readWirelessSleep()
}

export async function setLightingSleep(minutes: number): Promise<boolean> {
  settings.writing = 'lightingSleep'
  try {
    settings.lightingSleep = await useGlobalStore().setLightingSleepTime(minutes)
    useGlobalStore().lightingSleepTime = settings.lightingSleep ?? minutes
    toast.success(t('updateSetSleepSuccess'))
    return true
  } catch (e) {
    toast.error(`${t('updateSetSleepFail')} ${failureText(e)}`)
    await readLightingSleep()
    return false
  } finally {
    settings.writing = ''
  }
}

export async function setReportRate(key: string): Promise<boolean> {
  settings.writing = 'rate'
  try {
    const reply = await useGlobalStore().setRateOfReturn(key)
    settings.rate = reply?.key ?? key
    return true
  } catch (e) {
    toast.error(`${t('updateSetRateFail')} ${failureText(e)}`)
    await readReportRate()
    return false
  } finally {
    settings.writing = ''
  }
}

// Writes both wireless delays; deep sleep may never come before shallow sleep.
export async function setWirelessSleep(shallow: number, deep: number): Promise<boolean> {
  if (deep < shallow) {
    toast.error(t('updateDeepBeforeShallow'))
    return false
  }
  settings.writing = 'wirelessSleep'
  try {
    const reply = await useThreeModeStore().setThreeModeSleepTime(shallow, deep)
    settings.shallowSleep = reply.shallowSleepTime
    settings.deepSleep = reply.deepSleepTime
    return true
  } catch (e) {
    toast.error(`${t('updateSetSleepFail')} ${failureText(e)}`)
    await readWirelessSleep()
    return false
  } finally {
    settings.writing = ''
  }
}
