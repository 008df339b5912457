import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createApp } from 'vue'
import { createFakeSdk, type FakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { emptyAdvancedKeys, useKeyboardStore } from '@/stores/keyboard'
import { checkWiredWirelessConflict, resetDeviceSession, useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { loadDeviceData } from '@/session/load'
import { keyReadProgress, readKeyLayout } from '@/session/keys'
import { loadPageData, resetPageData } from '@/session/pageData'
import { useMacroStore } from '@/stores/macro'
import type { KeyModelReply } from '@/device/types'
import { loadPageStorage, memoryBackend, setStorageBackend } from '@/platform/pageStorage'
import { persistPlugin } from '@/platform/persist'
import { showLoading, toast } from '@/platform/feedback'
import { i18n } from '@/i18n'
import { useConfigStore } from '@/stores/config'
import { flushPromises } from '@vue/test-utils'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn() },
  confirmDialog: vi.fn(async () => false),
  showLoading: vi.fn(() => ({ close: vi.fn(), setText: vi.fn() })),
}))
vi.mock('@/platform/idle', async (orig) => ({ ...(await orig<object>()), runWhenIdle: vi.fn() }))

// A 6 x 21 keyboard with keys in the first three columns of each row; its key model as the core
// reports it for the shown layer `layer` (layer 0 holds rowCodes, the other layers 1).
const rowCodes = (row: number) => Array.from({ length: 21 }, (_, c) => (c < 3 ? 4 + row * 3 + c : 0))
const perf = { mode: 0, normalPress: 1.2, normalRelease: 1.2, rtFirstTouch: 0, rtPress: 0.3, rtRelease: 0.3, pressDeadStroke: 0.1, releaseDeadStroke: 0.1, axis: 2, calibrate: 1, axisV2Id: 0, axisRangeMax: 0, axisCoefficient: 0 }
const styleRows = () => Array.from({ length: 6 }, (_, row) => Array.from({ length: 21 }, (_, col) => ({ row, col, ratio: 1, type: 0 })))

function keyModel(layer: number): KeyModelReply {
  const keys = Array.from({ length: 6 }, (_, row) => [0, 1, 2].map((col) => ({ row, col })))
  return {
    layer,
    keyLayoutStyle: styleRows(),
    layers: [0, 1, 2, 3].map((l) => Array.from({ length: 6 }, (_, row) => (l === 0 ? rowCodes(row) : Array(21).fill(1)))),
    performance: keys.flat().map(({ row, col }) => ({ row, col, ...perf, normalPress: 1 + row / 10 + col / 100 })),
    higherKeys: keys.flat().map(({ row, col }) => ({ row, col, reply: row === 0 && col === 0 ? { row, col, mode: 4, data: { kcs: 5, time: 200 } } : null })),
    failures: [],
    exchanges: 60,
  }
}

// Answers readKeyModel with `model(layer)`, reporting the six rows one message at a time as the
// core does.
function keyboardFake(model: (layer: number) => KeyModelReply = keyModel): FakeSdk {
  return createFakeSdk({
    readKeyModel: async ({ layer }: { layer: number }, onProgress?: (p: unknown) => void) => {
      for (let current = 1; current <= 6; current++) {
        await new Promise((resolve) => setTimeout(resolve, 0))
        onProgress?.({ step: 'readKeys', current, total: 6, percentage: Math.round((current * 100) / 6) })
      }
      return model(layer)
    },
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
  it('asks the core once for the shown layer and applies its model', async () => {
    const sdk = keyboardFake()
    setSdk(sdk)
    const keyboard = useKeyboardStore()
    const layout = await readKeyLayout({ layer: 0 })
    expect(sdk.names()).toEqual(['readKeyModel'])
    expect(sdk.calls[0].args[0]).toEqual({ layer: 0 })
    expect(layout).toBe(keyboard.keyboardLayout)
    expect(keyboard.keyLayoutStyle).toEqual(styleRows())

    const key = keyboard.keyboardLayout[1][2]
    expect(key.keyValue).toBe(9)
    expect(key.customKeys.win.fn0.bindKeyValue).toBe(9)
    expect(key.customKeys.mac.fn0.bindKeyValue).toBe(9)
    for (const l of ['fn1', 'fn2', 'fn3'] as const) {
      expect(key.customKeys.win[l].bindKeyValue).toBe(1)
      expect(key.customKeys.mac[l].bindKeyValue).toBe(1)
    }
    expect(key.performance.normalPress).toBe(1.12)
    expect(key.performance.axis).toBe(2)
    expect(key.performance.normalRelease).toBe(0) // not copied
    expect(keyboard.keyboardLayout[0][5].performance.axis).toBe(0) // no key, initial record
    expect(keyboard.keyboardLayout[0][0].advancedKeys.advancedType).toBe(4)
    expect(keyboard.keyboardLayout[0][0].advancedKeys.tgl).toMatchObject({ tgl: { kc: 5, delay: 200 } })
    expect(keyboard.keyboardLayout[0][1].advancedKeys).toEqual(emptyAdvancedKeys())
  })

  it('shows the keycodes of the layer asked for', async () => {
    setSdk(keyboardFake())
    const keyboard = useKeyboardStore()
    await readKeyLayout({ layer: 2 })
    expect(keyboard.keyboardLayout[1][2].keyValue).toBe(1)
    expect(keyboard.keyboardLayout[1][2].customKeys.win.fn0.bindKeyValue).toBe(9)
  })

  it('a keycode another layer could not read keeps the shown layer\'s code', async () => {
    setSdk(keyboardFake((layer) => {
      const model = keyModel(layer)
      model.layers[3][2][1] = null
      model.layers[1][2] = model.layers[1][2].map(() => null)
      return model
    }))
    const key = useKeyboardStore().keyboardLayout
    await readKeyLayout({ layer: 0 })
    const read = useKeyboardStore().keyboardLayout[2][1]
    expect(key).not.toBe(useKeyboardStore().keyboardLayout)
    expect(read.customKeys.win.fn3.bindKeyValue).toBe(rowCodes(2)[1])
    expect(read.customKeys.mac.fn3.bindKeyValue).toBe(rowCodes(2)[1])
    expect(read.customKeys.win.fn1.bindKeyValue).toBe(rowCodes(2)[1])
    expect(read.customKeys.win.fn2.bindKeyValue).toBe(1)
    expect(useKeyboardStore().keyboardLayout[3][1].customKeys.win.fn3.bindKeyValue).toBe(1)
  })

  it('keeps the geometry unless all six rows came', async () => {
    setSdk(keyboardFake())
    const keyboard = useKeyboardStore()
    await readKeyLayout({ layer: 0 })
    setSdk(keyboardFake((layer) => ({ ...keyModel(layer), keyLayoutStyle: [], failures: ['getKeyLayoutStyle row 3: timeout'] })))
    await expect(readKeyLayout({ layer: 1 })).rejects.toThrow('getKeyLayoutStyle')
    expect(keyboard.keyLayoutStyle).toEqual(styleRows())
  })

  it('keeps the previous model when the read fails', async () => {
    const sdk = keyboardFake()
    setSdk(sdk)
    const keyboard = useKeyboardStore()
    await readKeyLayout({ layer: 0 })
    const before = keyboard.keyboardLayout
    sdk.handlers.readKeyModel = () => {
      throw 'timeout'
    }
    await expect(readKeyLayout({ layer: 1 })).rejects.toBe('timeout')
    expect(keyboard.keyboardLayout).toBe(before)
    expect(keyboard.keyboardLayout[0][0].keyValue).toBe(4)
    expect(keyReadProgress.value).toBeNull()
  })

  it.each([
    ['the geometry', ['getKeyLayoutStyle row 2: timeout'], true],
    ['an advanced key', ['getHigherKey 0,1: timeout'], true],
    ['a keycode of another layer', ['getKeyCode 1,2,1: timeout'], false],
  ])('when %s could not be read the model is applied and the read rejects: %s', async (_name, failures, rejects) => {
    setSdk(keyboardFake((layer) => ({ ...keyModel(layer), failures })))
    const keyboard = useKeyboardStore()
    const read = readKeyLayout({ layer: 0 })
    if (rejects) await expect(read).rejects.toThrow(failures[0])
    else expect((await read)[1][2].keyValue).toBe(9)
    expect(keyboard.keyboardLayout[1][2].keyValue).toBe(9)
    expect(keyboard.keyboardLayout[0][0].advancedKeys.advancedType).toBe(4)
    expect(keyboard.keyboardLayout[1][2].performance.normalPress).toBe(1.12)
  })

  it('counts the rows while reading and clears the count afterwards', async () => {
    const seen: unknown[] = []
    const sdk = createFakeSdk({
      readKeyModel: ({ layer }: { layer: number }, onProgress: (p: unknown) => void) => {
        seen.push(keyReadProgress.value)
        for (const current of [2, 5]) {
          onProgress({ step: 'readKeys', current, total: 6, percentage: Math.round((current * 100) / 6) })
          seen.push(keyReadProgress.value)
        }
        return keyModel(layer)
      },
      getLightingCustom: () => [],
    })
    setSdk(sdk)
    await readKeyLayout({ layer: 0 })
    expect(seen).toEqual([{ current: 0, total: 6 }, { current: 2, total: 6 }, { current: 5, total: 6 }])
    expect(keyReadProgress.value).toBeNull()
  })
})

describe('page data', () => {
  function pageFake(version: string) {
    const [mainVersion, subVersion, hardwareVersion, softwareVersion] = version.split('.').map(Number)
    const sdk = createFakeSdk({
      getMacroAllData: () => ({ macroData: [{ name: 'm' }], currentMacroNum: 1 }),
      getDefaultKeyLayout: ({ system, row }: { system: number; row: number }) => ({ keyCodes: Array(21).fill(system === 0 ? 100 + row : 200 + row) }),
    })
    setSdk(sdk)
    useDeviceStore().version = { mainVersion, subVersion, hardwareVersion, softwareVersion }
    useGlobalStore().macroCount = 8
    resetPageData()
    return sdk
  }

  it('reads the macros on the first macro page only, until the next data load', async () => {
    const sdk = pageFake('1.1.4.0')
    await loadPageData('macro')
    await loadPageData('macro')
    expect(sdk.calls).toEqual([{ name: 'getMacroAllData', args: [8] }])
    expect(useMacroStore().currentMacroNum).toBe(1)
    resetPageData()
    await loadPageData('macro')
    expect(sdk.names()).toEqual(['getMacroAllData', 'getMacroAllData'])
  })

  it.each([
    ['customKey', '1.0.6.0', 48],
    ['handle', '1.0.6.0', 48],
    ['customKey', '1.0.5.9', 0],
    ['handle', '1.0.5.0', 0],
    ['lighting', '1.1.4.0', 0],
    ['performance', '1.1.4.0', 0],
  ])('the %s page at version %s reads %i rows of factory keycodes, once', async (page, version, reads) => {
    const sdk = pageFake(version)
    await loadPageData(page)
    await loadPageData(page === 'customKey' ? 'handle' : page)
    expect(sdk.names().filter((n) => n === 'getDefaultKeyLayout')).toHaveLength(reads)
    expect(sdk.names()).not.toContain('getMacroAllData')
    const key = useKeyboardStore().keyboardLayout[2][0]
    expect(key.customKeys.mac.fn3.defaultKeycode).toBe(reads ? 202 : key.customKeys.win.fn3.defaultKeycode)
    if (reads) expect(key.customKeys.win.fn1.defaultKeycode).toBe(102)
  })

  it('tries a failed read again the next time the page is shown', async () => {
    const sdk = pageFake('1.1.4.0')
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    sdk.handlers.getMacroAllData = () => {
      throw 'timeout'
    }
    await loadPageData('macro')
    expect(errors).toHaveBeenCalledWith('macros:', 'timeout')
    sdk.handlers.getMacroAllData = () => ({ macroData: [], currentMacroNum: 3 })
    await loadPageData('macro')
    await loadPageData('macro')
    expect(sdk.names()).toEqual(['getMacroAllData', 'getMacroAllData'])
    expect(useMacroStore().currentMacroNum).toBe(3)
    errors.mockRestore()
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
    getMacroSpaceInfo: () => ({ macroCount: 8, macroNumber: 480 }),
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
    expect(unique(sdk.names())).toEqual([
      'getProtocolVersion', 'getDevicesInfo', 'getDeviceFeature', 'getSystemType', 'getRtPrecision', 'getKeyboardMode', 'getVoiceParams',
      'readKeyModel', 'getMacroSpaceInfo', 'getLightingArea',
      'getDoubleLighting', 'getSpecialLighting', 'getLightingBase', 'getLightingPalette', 'getLightingColorCorrection',
      'getDisplayerInfo', 'getLightingSleepTime', 'getConfigList', 'getConfig', 'getConfigName',
      'getThreeModeBasicInfo', 'getThreeModeSleepTime',
    ])
    expect(sdk.calls.find((c) => c.name === 'readKeyModel')?.args[0]).toEqual({ layer: 0 })
    expect(sdk.calls.find((c) => c.name === 'getLightingBase')?.args[1]).toBe('DoubleLighting')
    expect(result).toEqual({ configNames: ['Config1', 'Config2', 'Config3', 'Config4'], failed: [] })
    const global = useGlobalStore()
    expect(global.macroCount).toBe(8)
    expect(global.isNoConfigRename).toBe(true)
    expect(global.currentConfig).toBe('Config2')
    expect(useDeviceStore().isthreeDevice).toBe(true)
    const keyboard = useKeyboardStore()
    expect(keyboard.keyLayoutStyle).toEqual(styleRows())
    expect(keyboard.keyboardLayout[1][2].keyValue).toBe(9)
    const overlay = vi.mocked(showLoading).mock.results[0].value
    expect(overlay.close).toHaveBeenCalledOnce()
    expect(toast.error).not.toHaveBeenCalled()
  })

  it('the overlay counts the key rows, then returns to the plain text', async () => {
    const sdk = loadFake()
    setSdk(sdk)
    await loadDeviceData()
    const overlay = vi.mocked(showLoading).mock.results[0].value
    const texts = overlay.setText.mock.calls.map((c: unknown[]) => c[0])
    expect(vi.mocked(showLoading).mock.calls[0][0]).toBe(i18n.global.t('loadingData'))
    expect(texts.slice(0, -1)).toEqual([0, 1, 2, 3, 4, 5, 6].map((current) => i18n.global.t('loadingKeys', { current, total: 6 })))
    expect(texts.at(-1)).toBe(i18n.global.t('loadingData'))
    expect(texts[1]).toBe('Reading keys 1/6…')
    expect(keyReadProgress.value).toBeNull()
  })

  it('reads what the shown page needs after the load, again after each load', async () => {
    const sdk = loadFake()
    sdk.handlers.getMacroAllData = () => ({ macroData: [], currentMacroNum: 2 })
    setSdk(sdk)
    useConfigStore().activeMenu = 'macro'
    await loadDeviceData()
    await flushPromises()
    const names = sdk.names()
    expect(names.filter((n) => n === 'getMacroAllData')).toHaveLength(1)
    expect(names.at(-1)).toBe('getMacroAllData')
    expect(useMacroStore().currentMacroNum).toBe(2)
    await loadPageData('macro')
    expect(sdk.names().filter((n) => n === 'getMacroAllData')).toHaveLength(1)
    await loadDeviceData({ noConfig: true })
    await flushPromises()
    expect(sdk.names().filter((n) => n === 'getMacroAllData')).toHaveLength(2)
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
    for (const skipped of ['readKeyModel', 'getMacroSpaceInfo', 'getLightingBase', 'getMacroAllData', 'getDefaultKeyLayout']) {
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
    ['an identity read fails', 'getDevicesInfo', new Error('bad'), 'getDevicesInfo', 'getSystemType', false],
    ['a later read times out', 'getMacroSpaceInfo', 'timeout', 'getMacroSpaceInfo', 'getLightingArea', false],
    ['a later read fails otherwise', 'getMacroSpaceInfo', new Error('bad'), 'getMacroSpaceInfo', 'getLightingArea', true],
    ['the key read times out', 'readKeyModel', 'timeout', 'getKeyLayout', 'getMacroSpaceInfo', false],
    ['the key read fails otherwise', 'readKeyModel', new Error('bad'), 'getKeyLayout', 'getMacroSpaceInfo', true],
  ])('when %s the overlay closes and an error shows', async (_name, failing, error, step, next, continues) => {
    const sdk = loadFake()
    sdk.handlers[failing as 'getDevicesInfo'] = () => {
      throw error
    }
    setSdk(sdk)
    const result = await loadDeviceData()
    expect(result.failed).toEqual([step])
    expect(sdk.names().includes(next as any)).toBe(continues)
    expect(vi.mocked(showLoading).mock.results[0].value.close).toHaveBeenCalledOnce()
    expect(toast.error).toHaveBeenCalledOnce()
  })
})
