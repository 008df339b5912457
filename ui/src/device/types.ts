// Records the keyboard and the host hand to the page, as the device operations return them.

export interface HidCollection {
  usage: number
  usagePage: number
  [key: string]: unknown
}

export interface DeviceRecord {
  id: string
  usage: number
  usagePage: number
  vendorId: number
  productId: number
  productName: string
  collections?: HidCollection[]
  data?: unknown
}

export interface ProtocolVersion {
  mainVersion: number
  subVersion: number
  hardwareVersion: number
  softwareVersion: number
}

export interface DeviceInfo {
  type: number
  subType: number
  boardId: number
  appVersion: string
  pcbVersion: string
  runModeVersion: number
  sn: string
  timestamp: string
}

export interface DeviceFeature {
  axisType: Record<string, boolean>
  connectionMode: Record<string, boolean>
  basicFunctions: Record<string, boolean>
  extendedFunctions: Record<string, boolean>
}

export interface KeyValueReply {
  key: string
  value: number
}

export interface ListReply {
  total: number
  list: string[]
}

export interface KeyStyle {
  row: number
  col: number
  ratio: number
  type: number
}

export interface PerformanceReply {
  mode: number
  normalPress: number
  normalRelease: number
  rtFirstTouch: number
  rtPress: number
  rtRelease: number
  pressDeadStroke: number
  releaseDeadStroke: number
  axis: number
  calibrate: number
  axisV2Id: number
  axisRangeMax: number
  axisCoefficient: number
}

export interface HigherKeyReply {
  row: number
  col: number
  mode: number
  data: any
}

export interface MacroEntry {
  name: string
  macroId: number
  valid: number
  actNum: number
  repNum: number
  mode: number
  data: { keyCode: number; status: number; delay: number }[]
}

export interface LightingAreaRecord {
  index: number
  count: number
  rows: number
  cols: number
}

export interface LightingBaseReply {
  area: string
  open: string
  mode: number
  luminance: number
  speed: number
  direction: string
  selectStaticColor: number
}

export interface Rgb {
  R: number
  G: number
  B: number
}

export interface LedEntry extends Rgb {
  isCustom: boolean
}

export interface DisplayerInfo {
  hasDisplay: boolean
  displayerType: number
  gifNum: number
}

export interface ThreeModeInfo {
  mode: number
  charge: number
  battery: number
}

export interface KeyboardModeReply {
  xboxSupported: boolean
  normalSupported: boolean
  handleEnabled: boolean
  mode: number
  xVid: number
  xPid: number
  nVid: number
  nPid: number
}

export interface VoiceParams {
  trumpetCount: number
  samplingDepth: number
  samplingRate: number
  maxKeyCount: number
  currentKeyVoiceCount: number
  maxVoiceIndex: number
  playDepth: number
}

// Payload of "usbChange".
export interface UsbChange {
  type: 'connect' | 'disconnect' | 'isUpgrading_connect' | 'isUpgrading_disconnect' | string
  device?: { vendorId?: number; productId?: number; [key: string]: unknown } | null
  reconnect?: boolean
  updateFail?: boolean
}

// The keyboard an online query is about; the host fills in the open keyboard when it is absent.
export interface OnlineBoard {
  boardId: number
  vid: number
  pid: number
}

// A switch record of the online service's library, with its field names as the service sends them.
export interface OnlineAxisRecord {
  axis_id: number
  axis_name: string
  axis_color?: string
  brand?: string
  drive_range?: number
  axis_range_max?: number
  aixsDetail?: { axis_id: number; axis_range_max: number; axis_coefficient: number }[]
  [field: string]: unknown
}

export interface OnlineAxisGroup {
  list?: OnlineAxisRecord[]
  [field: string]: unknown
}

export interface FirmwareEntry {
  firmware_version: string
  firmware_file: string
  firmware_name?: string
  firmware_time?: string
  [field: string]: unknown
}

// The service's firmware for one keyboard: the newest, and the versions offered for choice.
export interface FirmwarePack {
  firmware?: FirmwareEntry
  firmwares?: FirmwareEntry[]
}

// readKeyModel: the key model of one shown layer. layers[layer][row][col] is null where a keycode
// could not be read; failures name what was left empty.
export interface KeyModelReply {
  layer: number
  keyLayoutStyle: KeyStyle[][]
  layers: (number | null)[][][]
  performance: ({ row: number; col: number } & Record<string, unknown>)[]
  higherKeys: { row: number; col: number; reply: { mode: number; data?: unknown } | null }[]
  failures: string[]
  exchanges: number
}
