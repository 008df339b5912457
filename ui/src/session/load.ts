// The data load: the fixed sequence of reads that fills every store when a keyboard is taken into
// use, after a device switch, a profile switch and a factory reset.
import { watch } from 'vue'
import { isVersionAtLeast, Gates } from '@/device/version'
import { t } from '@/i18n'
import { showLoading, toast } from '@/platform/feedback'
import { runWhenIdle } from '@/platform/idle'
import { failureText } from '@/services/online'
import { useConfigStore } from '@/stores/config'
import { useDeviceStore } from '@/stores/device'
import { useDisplayerStore } from '@/stores/displayer'
import { useGlobalStore } from '@/stores/global'
import { useHandleStore } from '@/stores/handle'
import { useKeyboardStore } from '@/stores/keyboard'
import { useLightingStore } from '@/stores/lighting'
import { usePerformanceStore } from '@/stores/performance'
import { useThreeModeStore } from '@/stores/threeMode'
import { useTouchStore } from '@/stores/touch'
import { useVoiceStore } from '@/stores/voice'
import { keyReadProgress, readKeyLayout } from './keys'
import { loadPageData, resetPageData } from './pageData'

export const BOOT_LOADER_RUN_MODE = 255

export interface LoadResult {
  configNames: string[]
  // The steps that failed, by name; empty when everything was read.
  failed: string[]
}

class LoadAborted extends Error {}

// A keyboard that does not answer at all fails with the plain "timeout"; reading on would only
// add one more wait per step.
const isTimeout = (e: unknown) => e === 'timeout'

export async function loadDeviceData(options: { noConfig?: boolean } = {}): Promise<LoadResult> {
  const device = useDeviceStore()
  const global = useGlobalStore()
  const keyboard = useKeyboardStore()
  const performance = usePerformanceStore()
  const lighting = useLightingStore()
  const failed: string[] = []
  const overlay = showLoading(t('loadingData'))
  resetPageData()

  // Identity steps must succeed; later steps are logged and the load goes on unless the keyboard
  // stopped answering.
  // A boot loader may answer nothing but its identity and the update commands: a read it leaves
  // unanswered ends the load quietly, since the update page is all such a keyboard offers.
  const inBootLoader = () => device.info?.runModeVersion === BOOT_LOADER_RUN_MODE
  const step = async (name: string, fn: () => Promise<unknown>, required = false) => {
    try {
      await fn()
    } catch (e) {
      if (!required && isTimeout(e) && inBootLoader()) {
        console.log(`${name}: no answer from the boot loader; nothing more is read`)
        throw new LoadAborted(name)
      }
      console.error(`${name}:`, e)
      failed.push(name)
      if (required || isTimeout(e)) throw new LoadAborted(name)
    }
  }

  try {
    await step('getProtocolVersion', async () => {
      if ((await device.getProtocolVersion()) === false) throw new Error('getProtocolVersion failed')
    }, true)
    await step('getDevicesInfo', () => device.getDeviceInfo(), true)
    // The keyboard tells which optional functions it has; it is not asked about the others, which
    // it may not answer at all (each unanswered read would hold the load for the full reply time).
    let extended: Record<string, boolean> | null = null
    await step('getDeviceFeature', async () => {
      extended = (await device.getDeviceFunction()).extendedFunctions ?? null
    })
    const offers = (name: string) => extended === null || extended[name] === true
    await step('getSystem', () => global.getSystem())
    await step('getRtPrecision', () => global.getRtPrecision())
    if (offers('gamepad')) await step('getKeyboardMode', () => useHandleStore().getKeyboardMode())
    if (offers('voicePlayback')) await step('getVoiceParams', () => useVoiceStore().getVoiceParams())
    if (device.isTouchDevice) await step('getHapticRuntimeStatus', () => useTouchStore().getHapticRuntimeStatus())

    if (!inBootLoader()) {
      keyboard.checkFnLayer(0)
      // The geometry, the four layers, performance and advanced keys in one call; the overlay
      // counts the rows as they come in.
      const stopProgress = watch(keyReadProgress, (p) => {
        if (p) overlay.setText(t('loadingKeys', { current: p.current, total: p.total }))
      })
      try {
        await step('getKeyLayout', () => readKeyLayout({ layer: keyboard.fnLayer }))
      } finally {
        stopProgress()
        overlay.setText(t('loadingData'))
      }
      if (isVersionAtLeast(device.version, Gates.macroSpaceInfo)) {
        await step('getMacroSpaceInfo', () => global.getMacroSpaceInfo())
      }
      await step('getLightingArea', () => global.getLightingArea())
      await step('getDoubleLighting', () => global.getDoubleLighting())
      await step('getSpecialLighting', () => global.getSpecialLighting())
      if (global.lightingArea.length > 0) {
        lighting.updateArea('Keyboard')
        lighting.updateLightingAreaIndex(0)
      }
      const lamp = global.isDoubleLighting ? 'DoubleLighting' : 'SingleLighting'
      lighting.setLamp(lamp)
      await step('getLightingBase', () => lighting.getLightingBase(lamp))
      await step('getLightingPalette', () => lighting.getLightingPalette())
      await step('getLightingColorCorrection', () => lighting.getLightingColorCorrection())
    }

    useDisplayerStore()
      .getDisplayerInfo()
      .catch((e) => console.error('getDisplayerInfo:', e))
    await step('getLightingSleepTime', () => global.getLightingSleepTime())

    if (!options.noConfig) {
      await step('getConfigList', () => global.getConfigList())
      await step('getCurrentConfig', () => global.getCurrentConfig())
    }

    await step('getConfigName', async () => {
      const names: string[] = []
      let allEmpty = true
      for (let i = 0; i < global.configList.length; i++) {
        const name = String((await global.getConfigName(i)) ?? '')
        if (name) allEmpty = false
        names.push(name)
      }
      global.isNoConfigRename = allEmpty
      global.storedConfigNames = names
    })
    keyboard.cancelSelectKey()

    // The switch library is a background request: without the online service it leaves the
    // quiet offline state, nothing more.
    if (performance.axisList.length === 0 || options.noConfig) {
      runWhenIdle(() => {
        performance.getAxisList().catch((e) => console.info('switch library not built:', failureText(e)))
      })
    }
    if (device.isthreeDevice) {
      const threeMode = useThreeModeStore()
      await step('getThreeModeBasicInfo', () => threeMode.getThreeModeBasicInfo())
      await step('getThreeModeSleepTime', () => threeMode.getThreeModeSleepTime())
    }
  } catch (e) {
    if (!(e instanceof LoadAborted)) {
      console.error(e)
      failed.push(String(e))
    }
  } finally {
    overlay.close()
  }
  if (failed.length > 0) toast.error(t('loadingDataFailed'))
  // What the shown page alone needs comes after everything every page needs.
  if (!inBootLoader()) void loadPageData(useConfigStore().activeMenu)
  return { configNames: global.configNames, failed }
}

let reloading = false

// What a profile switch or a custom-mode notice re-reads; never two at once.
export async function reloadAfterNotice(): Promise<void> {
  if (reloading) return
  reloading = true
  const global = useGlobalStore()
  const keyboard = useKeyboardStore()
  const lighting = useLightingStore()
  try {
    await global.getSystem()
    keyboard.cancelSelectKey()
    keyboard.checkFnLayer(0)
    await readKeyLayout({ layer: 0 })
    const lamp = global.isDoubleLighting ? 'DoubleLighting' : 'SingleLighting'
    lighting.setLamp(lamp)
    await lighting.getLightingBase(lamp)
    await lighting.getLightingPalette()
    await lighting.getLightingColorCorrection()
    await global.getLightingArea()
    await global.getDoubleLighting()
  } catch (e) {
    console.error('API调用失败:', e)
  } finally {
    reloading = false
  }
}
