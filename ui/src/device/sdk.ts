// The typed device SDK: one method per device operation, each a single bridge call by the
// operation's name, plus the device events. Only the stores use it.
import { bridge, type Bridge, type EventFn, type ProgressFn } from './bridge'
import type {
  DeviceFeature,
  DeviceInfo,
  DeviceRecord,
  DisplayerInfo,
  HigherKeyReply,
  KeyStyle,
  KeyValueReply,
  KeyboardModeReply,
  LedEntry,
  LightingAreaRecord,
  LightingBaseReply,
  ListReply,
  MacroEntry,
  PerformanceReply,
  ProtocolVersion,
  Rgb,
  ThreeModeInfo,
  VoiceParams,
} from './types'

type Op<A extends unknown[] = any[], R = any> = (...args: A) => Promise<R>
// Operations that report progress take the callback as their last argument.
type ProgressOp<A extends unknown[] = any[], R = any> = (...args: [...A, ProgressFn?]) => Promise<R>

export interface DeviceOperations {
  getDevices: Op<[], DeviceRecord[]>
  // Opens the host's device chooser for keyboards not yet permitted: the chosen one, or null.
  requestDevice: Op<[], DeviceRecord | null>
  init: Op<[id: string], DeviceRecord | null>
  closeDevice: Op<[], null>
  getProtocolVersion: Op<[], ProtocolVersion>
  getDevicesInfo: Op<[], DeviceInfo>
  getDeviceFeature: Op<[], DeviceFeature>
  GFSRestore: Op<[scope: string], KeyValueReply>
  GFSParamSave: Op<[scope: string], KeyValueReply>
  getSystemTypeList: Op<[], ListReply>
  getSystemType: Op<[], KeyValueReply>
  setSystemType: Op<[mode: 'WIN' | 'MAC'], KeyValueReply>
  getRateOfReturnList: Op<[], ListReply & { options: { label: string; value: number; key: string }[] }>
  getRateOfReturn: Op<[], KeyValueReply>
  setRateOfReturn: Op<[rate: string], KeyValueReply>
  getConfigList: Op<[], ListReply>
  getConfig: Op<[], KeyValueReply>
  setConfig: Op<[slot: string | number], KeyValueReply>
  getConfigName: Op<[slot: number | string], string>
  setConfigName: Op<[slot: number | string, name: string], number[]>
  calibrationStart: Op<[], KeyValueReply>
  calibrationEnd: Op<[], KeyValueReply>
  getAxisList: Op<[], { total: number; list: number[] }>
  setDefaultAxis: Op<[id: number], number[]>
  getDefaultAxis: Op<[], number[]>
  getMacroSpaceInfo: Op<[], { macroCount: number; macroNumber: number }>
  getRtPrecision: Op<[], { min: number }>
  getLightingArea: Op<[], { total: number; areas: LightingAreaRecord[] }>
  getDoubleLighting: Op<[], { doubleLighting: number }>
  getSpecialLighting: Op<[], { specialLighting: number }>
  getLightingSleepTime: Op<[], number>
  setLightingSleepTime: Op<[minutes: number], number>
  getDeviceShellColor: Op<[], Rgb>
  setDeviceShellColor: Op<[colour: Rgb | number[]], Rgb>
  getShakeOptimizationSwitch: Op<[], { enabled: boolean }>
  setShakeOptimizationSwitch: Op<[on: 0 | 1], { enabled: boolean }>
  getThreeModeBasicInfo: Op<[], ThreeModeInfo>
  setThreeModeSleepTime: Op<[shallow: number, deep: number], { shallowSleepTime: number; deepSleepTime: number }>
  getThreeModeSleepTime: Op<[], { shallowSleepTime: number; deepSleepTime: number }>
  getThreeModeName: Op<[mode: number], string>
  getKeyboardMode: Op<[], KeyboardModeReply>
  openHandleMode: Op<[type: 1 | 2], number[]>
  closeHandleMode: Op<[], number[]>
  getKeyLayoutStyle: Op<[req: { row: number }], { keyLayoutStyle: KeyStyle[] }>
  getKeyLayout: Op<[req: { layer: number; row: number }], { layer: number; row: number; keyboardLayout: number[] }>
  setKeyLayout: Op<[req: { layer: number; row: number; keycodes: number[] }], any>
  getKeyCode: Op<[req: { layer: number; row: number; col: number }], { layer: number; row: number; col: number; keycode: number }>
  setKeyCode: Op<[req: { layer: number; row: number; col: number; keycode: number }], { layer: number; row: number; col: number; keycode: number }>
  getDefaultKeyLayout: Op<[req: { system: number | string; fn: number; row: number }], { system: number; fn: number; row: number; keyCodes: number[] }>
  getPerformance: Op<[req: { row: number; col: number }], PerformanceReply>
  setPerformance: Op<[record: Record<string, unknown>], PerformanceReply>
  getADCSample: Op<[req: { row: number }], { adc: number; row: number; data: number[] }>
  getRoute: Op<[req: { row: number }], { route: number; row: number; data: number[] }>
  getCalibrationStatus: Op<[req: { row: number }], { calibrate: number; row: number; data: number[] }>
  getKeyStatus: Op<[req: { row: number }], { keyStatus: number; row: number; data: number[] }>
  getHigherKey: Op<[req: { row: number; col: number }], HigherKeyReply | null>
  setHigherKeyNONE: Op
  setHigherKeyDKS: Op
  setHigherKeyMPT: Op
  setHigherKeyMT: Op
  setHigherKeyTGL: Op
  setHigherKeyEND: Op
  setHigherKeySOCD: Op
  setHigherKeyRS: Op
  getMacroMode: Op
  setMacroMode: Op
  getMacroData: Op
  setMacroData: Op
  getMacroAllData: Op<[macroCount?: number], { macroData: MacroEntry[]; currentMacroNum: number }>
  setMacroAllData: Op
  getLightingBase: Op<[req: { area: string; config: string }, lamp?: string], LightingBaseReply | { error: string }>
  setLightingBase: Op
  getLightingPalette: Op<[req: { area: string; config: string }], { staticColors: (Rgb & { H?: number })[] }>
  setLightingPalette: Op
  getLightingColorCorrection: Op<[req: { area: string; config: string }], Rgb>
  setLightingColorCorrection: Op
  getLightingCustom: Op<[], LedEntry[][] | { error: string }>
  setLightingCustom: Op
  getDecorate1Custom: Op
  setDecorate1Custom: Op
  setLightingDirectDrive: Op
  getDisplayerInfo: Op<[], DisplayerInfo>
  setDisplayerBoot: Op
  updateDisplayerGIF: ProgressOp
  upgrade: ProgressOp
  appToBoot: Op
  bootToApp: Op
  resetUpgradeStatus: Op
  getVoiceParams: Op<[], VoiceParams>
  getTrumpetListAndPosition: Op<[], { row1: number; col1: number; row2: number; col2: number }>
  playVoice: Op
  voiceSpaceManagement: Op
  writeKeyVoice: Op
  readKeyVoice: Op
  readKeyVoiceByPosition: Op
  startVoiceUpdate: Op
  sendVoiceFile: Op
  stopVoiceUpdate: Op
  readVoiceInfo: Op
  startReadVoiceFile: Op
  readVoiceFile: Op
  stopReadVoiceFile: Op
  playVoiceRealTime: Op
  updateVoiceFile: ProgressOp
  readVoiceFileAll: ProgressOp
  playVoiceRealTimeFlow: ProgressOp
  refreshVoiceList: Op
  refreshKeyVoiceMappings: Op
  getHapticParams: Op
  getHapticListAndPosition: Op
  startHapticUpdate: Op
  sendHapticData: Op
  stopHapticUpdate: Op
  hapticRealTime: Op
  hapticFunction: Op
  getHapticRuntimeStatus: Op<[], { status: number[] }>
  setLocalHapticSwitch: Op<[], { status: number; statusText: string; localHapticOn: boolean }>
  updateHapticFile: ProgressOp
  hapticRealTimeFlow: ProgressOp
  parseGifFrames: Op
  cropGifFrames: Op
  prepareScreenFrames: Op
  validateAudioFile: Op
  convertToKeyboardWav: Op
}

export type OperationName = keyof DeviceOperations

export const operationNames: readonly OperationName[] = [
  'getDevices', 'requestDevice', 'init', 'closeDevice', 'getProtocolVersion', 'getDevicesInfo', 'getDeviceFeature',
  'GFSRestore', 'GFSParamSave', 'getSystemTypeList', 'getSystemType', 'setSystemType', 'getRateOfReturnList',
  'getRateOfReturn', 'setRateOfReturn', 'getConfigList', 'getConfig', 'setConfig', 'getConfigName',
  'setConfigName', 'calibrationStart', 'calibrationEnd', 'getAxisList', 'setDefaultAxis', 'getDefaultAxis',
  'getMacroSpaceInfo', 'getRtPrecision', 'getLightingArea', 'getDoubleLighting', 'getSpecialLighting',
  'getLightingSleepTime', 'setLightingSleepTime', 'getDeviceShellColor', 'setDeviceShellColor',
  'getShakeOptimizationSwitch', 'setShakeOptimizationSwitch', 'getThreeModeBasicInfo', 'setThreeModeSleepTime',
  'getThreeModeSleepTime', 'getThreeModeName', 'getKeyboardMode', 'openHandleMode', 'closeHandleMode',
  'getKeyLayoutStyle', 'getKeyLayout', 'setKeyLayout', 'getKeyCode', 'setKeyCode', 'getDefaultKeyLayout',
  'getPerformance', 'setPerformance', 'getADCSample', 'getRoute', 'getCalibrationStatus', 'getKeyStatus',
  'getHigherKey', 'setHigherKeyNONE', 'setHigherKeyDKS', 'setHigherKeyMPT', 'setHigherKeyMT', 'setHigherKeyTGL',
  'setHigherKeyEND', 'setHigherKeySOCD', 'setHigherKeyRS', 'getMacroMode', 'setMacroMode', 'getMacroData',
  'setMacroData', 'getMacroAllData', 'setMacroAllData', 'getLightingBase', 'setLightingBase', 'getLightingPalette',
  'setLightingPalette', 'getLightingColorCorrection', 'setLightingColorCorrection', 'getLightingCustom',
  'setLightingCustom', 'getDecorate1Custom', 'setDecorate1Custom', 'setLightingDirectDrive', 'getDisplayerInfo',
  'setDisplayerBoot', 'updateDisplayerGIF', 'upgrade', 'appToBoot', 'bootToApp', 'resetUpgradeStatus',
  'getVoiceParams', 'getTrumpetListAndPosition', 'playVoice', 'voiceSpaceManagement', 'writeKeyVoice',
  'readKeyVoice', 'readKeyVoiceByPosition', 'startVoiceUpdate', 'sendVoiceFile', 'stopVoiceUpdate',
  'readVoiceInfo', 'startReadVoiceFile', 'readVoiceFile', 'stopReadVoiceFile', 'playVoiceRealTime',
  'updateVoiceFile', 'readVoiceFileAll', 'playVoiceRealTimeFlow', 'refreshVoiceList', 'refreshKeyVoiceMappings',
  'getHapticParams', 'getHapticListAndPosition', 'startHapticUpdate', 'sendHapticData', 'stopHapticUpdate',
  'hapticRealTime', 'hapticFunction', 'getHapticRuntimeStatus', 'setLocalHapticSwitch', 'updateHapticFile',
  'hapticRealTimeFlow', 'parseGifFrames', 'cropGifFrames', 'prepareScreenFrames', 'validateAudioFile',
  'convertToKeyboardWav',
]

const progressOperations = new Set<OperationName>([
  'updateDisplayerGIF', 'upgrade', 'updateVoiceFile', 'readVoiceFileAll', 'playVoiceRealTimeFlow',
  'updateHapticFile', 'hapticRealTimeFlow',
])

export interface DeviceSdk extends DeviceOperations {
  // Subscribes to a device event; the returned function unsubscribes.
  on(event: string, fn: EventFn): () => void
  // Removes one handler, or every handler of the event that this sdk added.
  off(event: string, fn?: EventFn): void
}

export function createSdk(link: Bridge): DeviceSdk {
  const subscriptions = new Map<string, Map<EventFn, () => void>>()
  const sdk: Record<string, unknown> = {
    on(event: string, fn: EventFn) {
      const remove = link.on(event, fn)
      if (!subscriptions.has(event)) subscriptions.set(event, new Map())
      subscriptions.get(event)!.set(fn, remove)
      return () => sdk.off && (sdk.off as DeviceSdk['off'])(event, fn)
    },
    off(event: string, fn?: EventFn) {
      const handlers = subscriptions.get(event)
      if (!handlers) return
      for (const [handler, remove] of [...handlers]) {
        if (fn && handler !== fn) continue
        remove()
        handlers.delete(handler)
      }
      if (handlers.size === 0) subscriptions.delete(event)
    },
  }
  for (const name of operationNames) {
    sdk[name] = (...args: unknown[]) => {
      let onProgress: ProgressFn | undefined
      if (progressOperations.has(name) && typeof args[args.length - 1] === 'function') {
        onProgress = args.pop() as ProgressFn
      }
      return link.call(name, args, { onProgress })
    }
  }
  return sdk as unknown as DeviceSdk
}

let current: DeviceSdk | null = null

// The application's one sdk (tests install a fake with setSdk).
export function useSdk(): DeviceSdk {
  if (!current) current = createSdk(bridge())
  return current
}

export function setSdk(value: DeviceSdk | null): void {
  current = value
}
