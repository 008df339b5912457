// The typed device SDK: one method per operation of the core's registry (the list is generated
// from it, see operations.gen.ts), each a single bridge call by the operation's name, plus the
// device events. Only the stores, the services and the session use it.
import { bridge, type Bridge, type EventFn, type ProgressFn } from './bridge'
import { operations, type GeneratedOperations, type OperationName } from './operations.gen'
import type {
  DeviceFeature,
  DeviceInfo,
  DeviceRecord,
  DisplayerInfo,
  FirmwarePack,
  HigherKeyReply,
  KeyModelReply,
  KeyStyle,
  KeyValueReply,
  KeyboardModeReply,
  LedEntry,
  LightingAreaRecord,
  LightingBaseReply,
  ListReply,
  MacroEntry,
  OnlineAxisGroup,
  OnlineAxisRecord,
  OnlineBoard,
  PerformanceReply,
  ProtocolVersion,
  Rgb,
  ThreeModeInfo,
  VoiceParams,
} from './types'

type Op<A extends unknown[] = any[], R = any> = (...args: A) => Promise<R>

// The operations whose arguments and results the interface knows in detail. Every other operation
// of the registry keeps the loose signature of GeneratedOperations.
export interface TypedOperations {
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
  // The whole key model of one layer; progress records count the rows done ({current, total: 6}).
  readKeyModel: Op<[req: { layer: number }, onProgress?: ProgressFn], KeyModelReply>
  getDefaultKeyLayout: Op<[req: { system: number | string; fn: number; row: number }], { system: number; fn: number; row: number; keyCodes: number[] }>
  getPerformance: Op<[req: { row: number; col: number }], PerformanceReply>
  setPerformance: Op<[record: Record<string, unknown>], PerformanceReply>
  getADCSample: Op<[req: { row: number }], { adc: number; row: number; data: number[] }>
  getRoute: Op<[req: { row: number }], { route: number; row: number; data: number[] }>
  getCalibrationStatus: Op<[req: { row: number }], { calibrate: number; row: number; data: number[] }>
  getKeyStatus: Op<[req: { row: number }], { keyStatus: number; row: number; data: number[] }>
  getHigherKey: Op<[req: { row: number; col: number }], HigherKeyReply | null>
  getMacroAllData: Op<[macroCount?: number], { macroData: MacroEntry[]; currentMacroNum: number }>
  getLightingBase: Op<[req: { area: string; config: string }, lamp?: string], LightingBaseReply | { error: string }>
  getLightingPalette: Op<[req: { area: string; config: string }], { staticColors: (Rgb & { H?: number })[] }>
  getLightingColorCorrection: Op<[req: { area: string; config: string }], Rgb>
  getLightingCustom: Op<[], LedEntry[][] | { error: string }>
  getDisplayerInfo: Op<[], DisplayerInfo>
  getVoiceParams: Op<[], VoiceParams>
  getTrumpetListAndPosition: Op<[], { row1: number; col1: number; row2: number; col2: number }>
  getHapticRuntimeStatus: Op<[], { status: number[] }>
  setLocalHapticSwitch: Op<[], { status: number; statusText: string; localHapticOn: boolean }>
  onlineGetAxisList: Op<[], OnlineAxisRecord[]>
  // Without a board the host asks about the open keyboard.
  onlineGetAxisListV3: Op<[board?: OnlineBoard], OnlineAxisGroup[]>
  onlineGetFirmwarePack: Op<[board?: OnlineBoard], FirmwarePack>
  onlineDownloadFirmware: Op<[url: string], { size: number; image: string }>
}

// A typed name that the registry does not have fails the type check here.
type UnknownTypedName = Exclude<keyof TypedOperations, OperationName>
const typedNamesExist: [UnknownTypedName] extends [never] ? true : UnknownTypedName = true
void typedNamesExist

export type DeviceOperations = Omit<GeneratedOperations, keyof TypedOperations> & TypedOperations

export type { OperationName }

export const operationNames: readonly OperationName[] = operations.map((op) => op.name)

const progressOperations = new Set<OperationName>(operations.filter((op) => op.progress).map((op) => op.name))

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
