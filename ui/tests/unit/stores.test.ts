import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createApp } from 'vue'
import { createFakeSdk, type FakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { useKeyboardStore } from '@/stores/keyboard'
import { checkWiredWirelessConflict, resetDeviceSession, useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { loadDeviceData } from '@/session/load'
import { readKeyLayout } from '@/session/keys'
import { loadPageStorage, memoryBackend, setStorageBackend } from '@/platform/pageStorage'
import { persistPlugin } from '@/platform/persist'
import { showLoading, toast } from '@/platform/feedback'
import { i18n } from '@/i18n'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn() },
  confirmDialog: vi.fn(async () => false),
  showLoading: vi.fn(() => ({ close: vi.fn() })),
}))
vi.mock('@/platform/idle', async (orig) => ({ ...(await orig<object>()), runWhenIdle: vi.fn() }))

// A 6 x 21 keyboard with keys in the first three columns of each row.
const rowCodes = (row: number) => Array.from({ length: 21 }, (_, c) => (c < 3 ? 4 + row * 3 + c : 0))
const perf = { mode: 0, normalPress: 1.2, normalRelease: 1.2, rtFirstTouch: 0, rtPress: 0.3, rtRelease: 0.3, pressDeadStroke: 0.1, releaseDeadStroke: 0.1, axis: 2, calibrate: 1, axisV2Id: 0, axisRangeMax: 0, axisCoefficient: 0 }

function keyboardFake(): FakeSdk {
  return createFakeSdk({
    getKeyLayout: ({ layer, row }) => ({ layer, row, keyboardLayout: rowCodes(row) }),
    getKeyCode: ({ layer, row, col }) => ({ layer, row, col, keycode: layer === 0 ? rowCodes(row)[col] : 1 }),
    getPerformance: () => ({ ...perf }),
    getHigherKey: ({ row, col }) => (row === 0 && col === 0 ? { row, col, mode: 4, data: { kcs: 5, time: 200 } } : null),
    getLightingCustom: () => [],
  })
}

beforeEach(() => {
  setActivePinia(createPinia())
  resetDeviceSession()
  vi.mocked(toast.error).mockClear()
  vi.mocked(showLoading).mockClear()
})

describe('layer read', () => {
  it('issues row reads, key-code reads, performance reads, then advanced keys, in that order', async () => {
    const sdk = keyboardFake()
    setSdk(sdk)
    const keyboard = useKeyboardStore()
    await readKeyLayout({ layer: 0 })
    const names = sdk.names()
    expect(names.slice(0, 6)).toEqual(Array(6).fill('getKeyLayout'))
    expect(sdk.calls.slice(0, 6).map((c) => (c.args[0] as any).row)).toEqual([0, 1, 2, 3, 4, 5])
    expect(names.slice(6, 6 + 504).every((n) => n === 'getKeyCode')).toBe(true)
    const keyCodeOrder = sdk.calls.slice(6, 14).map((c) => c.args[0])
    expect(keyCodeOrder).toEqual([0, 1, 2, 3].map((layer) => ({ layer, row: 0, col: 0 })).concat(
      [0, 1, 2, 3].map((layer) => ({ layer, row: 0, col: 1 }))))
    const perfCalls = sdk.calls.filter((c) => c.name === 'getPerformance').map((c) => c.args[0])
    expect(names.indexOf('getPerformance')).toBe(510)
    expect(perfCalls).toHaveLength(18)
    expect(perfCalls.slice(0, 4)).toEqual([{ row: 0, col: 0 }, { row: 0, col: 1 }, { row: 0, col: 2 }, { row: 1, col: 0 }])
    expect(names.slice(510 + 18).every((n) => n === 'getHigherKey')).toBe(true)
    expect(names.slice(510 + 18)).toHaveLength(18)

    const key = keyboard.keyboardLayout[1][2]
    expect(key.keyValue).toBe(9)
    expect(key.customKeys.win.fn0.bindKeyValue).toBe(9)
    expect(key.customKeys.mac.fn2.bindKeyValue).toBe(1)
    expect(key.performance.normalPress).toBe(1.2)
    expect(key.performance.normalRelease).toBe(0) // not copied
    expect(keyboard.keyboardLayout[0][5].performance.axis).toBe(0) // no key, initial record
    expect(keyboard.keyboardLayout[0][0].advancedKeys.advancedType).toBe(4)
    expect(keyboard.keyboardLayout[0][0].advancedKeys.tgl).toMatchObject({ tgl: { kc: 5, delay: 200 } })
  })

  it.each(['getKeyLayout', 'getPerformance'] as const)('keeps the previous model when %s fails', async (failing) => {
    const sdk = keyboardFake()
    setSdk(sdk)
    const keyboard = useKeyboardStore()
    await readKeyLayout({ layer: 0 })
    const before = keyboard.keyboardLayout
    let count = 0
    const original = sdk.handlers[failing]!
    sdk.handlers[failing] = (...args: any[]) => {
      if (++count === 3) throw 'timeout'
      return original(...args)
    }
    await expect(readKeyLayout({ layer: 1 })).rejects.toBe('timeout')
    expect(keyboard.keyboardLayout).toBe(before)
    expect(keyboard.keyboardLayout[0][0].keyValue).toBe(4)
  })

  it('a failed key-code read keeps the row code for that layer', async () => {
    const sdk = keyboardFake()
    sdk.handlers.getKeyCode = ({ layer, row, col }) => {
      if (layer === 3) throw new Error('bad')
      return { layer, row, col, keycode: 1 }
    }
    setSdk(sdk)
    const keyboard = useKeyboardStore()
    await readKeyLayout({ layer: 0 })
    expect(keyboard.keyboardLayout[2][1].customKeys.win.fn3.bindKeyValue).toBe(rowCodes(2)[1])
    expect(keyboard.keyboardLayout[2][1].customKeys.win.fn1.bindKeyValue).toBe(1)
  })
})

describe('device session', () => {
  const rec = (id: string, productId: number, usagePage: number) => ({ id, vendorId: 7334, productId, usagePage, usage: 1, productName: id })

  it('finds the cable/receiver pair', () => {
    const wired = rec('cable', 7192, 65456)
    const wireless = rec('receiver', 7192, 65408)
    expect(checkWiredWirelessConflict([rec('other', 7193, 65456), wireless, wired])).toEqual({ wirelessDevice: wireless, wiredDevice: wired })
    expect(checkWiredWirelessConflict([wired, rec('other', 7193, 65456)])).toEqual({})
  })

  it('connects the first keyboard and refuses with none permitted', async () => {
    const sdk = createFakeSdk({ getDevices: () => [], init: () => null })
    setSdk(sdk)
    const device = useDeviceStore()
    expect(await device.connectDevice()).toBe(false)
    sdk.handlers.getDevices = () => [rec('a', 7192, 65456), rec('b', 7193, 65456)]
    expect(await device.connectDevice()).toBe(true)
    expect(sdk.calls.find((c) => c.name === 'init')?.args).toEqual(['a'])
    expect(device.connectDeviceStatus).toBe(true)
  })

  it('with a cable and a receiver asks instead of connecting', async () => {
    const sdk = createFakeSdk({ getDevices: () => [rec('r', 7192, 65408), rec('c', 7192, 65456)], init: () => null })
    setSdk(sdk)
    expect(await useDeviceStore().connectDevice()).toBe(false)
    expect(sdk.names()).not.toContain('init')
  })

  it('unplugging a non-current keyboard only refreshes the list', async () => {
    const sdk = createFakeSdk({ getDevices: () => [rec('a', 7192, 65456)], init: () => null })
    setSdk(sdk)
    const device = useDeviceStore()
    await device.connectDevice()
    device.setCurrentDevice({ vendorId: 7334, productId: 7192 })
    const { bus } = await import('@/platform/bus')
    const seen: unknown[] = []
    bus.on('disconnect', (p) => seen.push(p))
    sdk.emit('usbChange', { type: 'disconnect', device: { vendorId: 7334, productId: 9999 } })
    expect(seen).toEqual([])
    sdk.emit('usbChange', { type: 'disconnect', device: { vendorId: 7334, productId: 7192 } })
    expect(seen).toEqual([false])
    device.setUpdateStatus(true)
    sdk.emit('usbChange', { type: 'isUpgrading_disconnect', device: { vendorId: 7334, productId: 7192 } })
    expect(seen).toEqual([false])
  })

  it('persists currentDevice in page storage', async () => {
    const backend = memoryBackend({ device: JSON.stringify({ currentDevice: { vendorId: 1, productId: 2 } }) })
    setStorageBackend(backend)
    await loadPageStorage()
    const pinia = createPinia()
    pinia.use(persistPlugin)
    // Pinia applies plug-ins once it is installed in an application.
    createApp({}).use(pinia)
    setActivePinia(pinia)
    const device = useDeviceStore()
    expect(device.currentDevice).toEqual({ vendorId: 1, productId: 2 })
    device.setCurrentDevice({ vendorId: 7334, productId: 7193 })
    expect(JSON.parse(backend.data.get('device')!)).toEqual({ currentDevice: { vendorId: 7334, productId: 7193 } })
    setStorageBackend(null)
  })
})

function loadFake(runMode = 0): FakeSdk {
  const sdk = keyboardFake()
  Object.assign(sdk.handlers, {
    getProtocolVersion: () => ({ mainVersion: 1, subVersion: 1, hardwareVersion: 4, softwareVersion: 0 }),
    getDevicesInfo: () => ({ type: 1, subType: 1, boardId: 1, appVersion: '1.0.0.0', pcbVersion: '1-0-0-0', runModeVersion: runMode, sn: '1', timestamp: '' }),
    getDeviceFeature: () => ({ axisType: {}, connectionMode: {}, basicFunctions: {}, extendedFunctions: { gamepad: true, voicePlayback: true } }),
    getSystemType: () => ({ key: 'WIN', value: 0 }),
    getRtPrecision: () => ({ min: 0.01 }),
    getKeyboardMode: () => ({ xboxSupported: false, normalSupported: false, handleEnabled: false, mode: 0, xVid: 0, xPid: 0, nVid: 0, nPid: 0 }),
    getVoiceParams: () => ({ trumpetCount: 0 }),
    getKeyLayoutStyle: ({ row }: { row: number }) => ({ keyLayoutStyle: Array.from({ length: 21 }, (_, col) => ({ row, col, ratio: 1, type: 0 })) }),
    getMacroSpaceInfo: () => ({ macroCount: 8, macroNumber: 480 }),
    getMacroAllData: () => ({ macroData: [], currentMacroNum: 0 }),
    getLightingArea: () => ({ total: 1, areas: [{ index: 0, count: 20, rows: 6, cols: 21 }] }),
    getDoubleLighting: () => ({ doubleLighting: 1 }),
    getSpecialLighting: () => ({ specialLighting: 3 }),
    getLightingBase: () => ({ area: 'Keyboard', open: 'OpenUp', mode: 2, luminance: 60, speed: 2, direction: 'Forward', selectStaticColor: 1 }),
    getLightingPalette: () => ({ staticColors: [{ R: 255, G: 0, B: 16 }] }),
    getLightingColorCorrection: () => ({ R: 250, G: 240, B: 230 }),
    getDisplayerInfo: () => ({ hasDisplay: false, displayerType: 0, gifNum: 0 }),
    getLightingSleepTime: () => 10,
    getConfigList: () => ({ total: 4, list: ['Config1', 'Config2', 'Config3', 'Config4'] }),
    getConfig: () => ({ key: 'Config2', value: 1 }),
    getConfigName: () => '',
    getThreeModeBasicInfo: () => ({ mode: 1, charge: 0, battery: 50 }),
    getThreeModeSleepTime: () => ({ shallowSleepTime: 1, deepSleepTime: 10 }),
  })
  return sdk
}

const unique = (names: string[]) => names.filter((n, i) => n !== names[i - 1])

describe('data load', () => {
  // Unnamed profiles are named in the interface language; the cases below read them in English.
  beforeEach(() => {
    ;(i18n.global.locale as unknown as { value: string }).value = 'en_US'
  })
  it('reads every step in order and fills the stores', async () => {
    const sdk = loadFake()
    setSdk(sdk)
    const result = await loadDeviceData()
    const order = unique(sdk.names()).filter((n) => !['getKeyCode', 'getPerformance', 'getHigherKey'].includes(n))
    expect(order).toEqual([
      'getProtocolVersion', 'getDevicesInfo', 'getDeviceFeature', 'getSystemType', 'getRtPrecision', 'getKeyboardMode', 'getVoiceParams',
      'getKeyLayoutStyle', 'getKeyLayout', 'getMacroSpaceInfo', 'getMacroAllData', 'getLightingArea',
      'getDoubleLighting', 'getSpecialLighting', 'getLightingBase', 'getLightingPalette', 'getLightingColorCorrection',
      'getDisplayerInfo', 'getLightingSleepTime', 'getConfigList', 'getConfig', 'getConfigName',
      'getThreeModeBasicInfo', 'getThreeModeSleepTime',
    ])
    expect(sdk.calls.find((c) => c.name === 'getMacroAllData')?.args).toEqual([8])
    expect(sdk.calls.find((c) => c.name === 'getLightingBase')?.args[1]).toBe('DoubleLighting')
    expect(result).toEqual({ configNames: ['Config1', 'Config2', 'Config3', 'Config4'], failed: [] })
    const global = useGlobalStore()
    expect(global.isNoConfigRename).toBe(true)
    expect(global.currentConfig).toBe('Config2')
    expect(useDeviceStore().isthreeDevice).toBe(true)
    const overlay = vi.mocked(showLoading).mock.results[0].value
    expect(overlay.close).toHaveBeenCalledOnce()
    expect(toast.error).not.toHaveBeenCalled()
  })

  it('asks only about the optional functions the keyboard says it has', async () => {
    const sdk = loadFake()
    sdk.handlers.getDeviceFeature = () => ({ axisType: {}, connectionMode: {}, basicFunctions: {}, extendedFunctions: { gamepad: false, voicePlayback: false } })
    setSdk(sdk)
    const result = await loadDeviceData()
    expect(sdk.names()).not.toContain('getKeyboardMode')
    expect(sdk.names()).not.toContain('getVoiceParams')
    expect(sdk.names()).toContain('getLightingBase')
    expect(result.failed).toEqual([])
  })

  it('in the boot loader skips layout, macro and lighting reads', async () => {
    const sdk = loadFake(255)
    sdk.handlers.getConfigName = (i: number) => (i === 1 ? 'Game' : '')
    setSdk(sdk)
    const result = await loadDeviceData()
    const names = sdk.names()
    for (const skipped of ['getKeyLayoutStyle', 'getKeyLayout', 'getMacroAllData', 'getLightingBase', 'getPerformance']) {
      expect(names).not.toContain(skipped)
    }
    expect(names).toContain('getDisplayerInfo')
    expect(result.configNames).toEqual(['Config1', 'Game', 'Config3', 'Config4'])
    expect(useGlobalStore().isNoConfigRename).toBe(false)
  })

  it('in a boot loader that answers only its identity, ends quietly at the first unanswered read', async () => {
    const sdk = loadFake(255)
    sdk.handlers.getSystemType = () => {
      throw 'timeout'
    }
    setSdk(sdk)
    const result = await loadDeviceData()
    expect(result.failed).toEqual([])
    expect(sdk.names()).not.toContain('getRtPrecision')
    expect(vi.mocked(showLoading).mock.results[0].value.close).toHaveBeenCalledOnce()
    expect(toast.error).not.toHaveBeenCalled()
  })

  it.each([
    ['an identity read fails', 'getDevicesInfo', new Error('bad'), 'getSystemType', false],
    ['a later read times out', 'getMacroAllData', 'timeout', 'getLightingArea', false],
    ['a later read fails otherwise', 'getMacroAllData', new Error('bad'), 'getLightingArea', true],
  ])('when %s the overlay closes and an error shows', async (_name, failing, error, next, continues) => {
    const sdk = loadFake()
    sdk.handlers[failing as 'getDevicesInfo'] = () => {
      throw error
    }
    setSdk(sdk)
    const result = await loadDeviceData()
    expect(result.failed).toContain(failing)
    expect(sdk.names().includes(next as any)).toBe(continues)
    expect(vi.mocked(showLoading).mock.results[0].value.close).toHaveBeenCalledOnce()
    expect(toast.error).toHaveBeenCalledOnce()
  })
})
