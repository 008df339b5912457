import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import MenuIcon from '@/components/MenuIcon.vue'
import ProfileSwitcher from '@/components/ProfileSwitcher.vue'
import { createFakeSdk, type FakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { i18n } from '@/i18n'
import { toast } from '@/platform/feedback'
import { appMenu, useConfigStore } from '@/stores/config'
import { resetDeviceSession } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { switchProfile } from '@/session/profile'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn() },
  confirmDialog: vi.fn(async () => false),
  showLoading: vi.fn(() => ({ close: vi.fn(), setText: vi.fn() })),
}))
vi.mock('@/platform/idle', async (orig) => ({ ...(await orig<object>()), runWhenIdle: vi.fn() }))

// A wired keyboard with four profiles, the first and third named; it keeps the profile it was
// last told to use and answers every read of the data load (a key model without keys).
function profileKeyboard(names = ['Work', '', 'Game', '']): FakeSdk {
  let current = 0
  const slots = ['Config1', 'Config2', 'Config3', 'Config4']
  return createFakeSdk({
    getProtocolVersion: () => ({ mainVersion: 1, subVersion: 1, hardwareVersion: 4, softwareVersion: 0 }),
    getDevicesInfo: () => ({ type: 0, subType: 0, boardId: 1, appVersion: '1.0.0.0', pcbVersion: '1-0-0-0', runModeVersion: 0, sn: '1', timestamp: '' }),
    getDeviceFeature: () => ({ axisType: {}, connectionMode: {}, basicFunctions: {}, extendedFunctions: {} }),
    getSystemType: () => ({ key: 'WIN', value: 0 }),
    getRtPrecision: () => ({ min: 0.01 }),
    readKeyModel: ({ layer }: { layer: number }) => ({
      layer,
      keyLayoutStyle: Array.from({ length: 6 }, (_, row) => [{ row, col: 0, ratio: 1, type: 0 }]),
      layers: Array.from({ length: 4 }, () => Array.from({ length: 6 }, () => Array(21).fill(0))),
      performance: [],
      higherKeys: [],
      failures: [],
      exchanges: 6,
    }),
    getMacroSpaceInfo: () => ({ macroCount: 8, macroNumber: 480 }),
    getLightingArea: () => ({ total: 0, areas: [] }),
    getDoubleLighting: () => ({ doubleLighting: 0 }),
    getSpecialLighting: () => ({ specialLighting: 1 }),
    getLightingBase: () => ({ area: 'Keyboard', open: 'OpenUp', mode: 2, luminance: 60, speed: 2, direction: 'Forward', selectStaticColor: 1 }),
    getLightingPalette: () => ({ staticColors: [] }),
    getLightingColorCorrection: () => ({ R: 255, G: 255, B: 255 }),
    getDisplayerInfo: () => ({ hasDisplay: false, displayerType: 0, gifNum: 0 }),
    getLightingSleepTime: () => 10,
    getConfigList: () => ({ total: 4, list: slots }),
    getConfig: () => ({ key: slots[current], value: current }),
    setConfig: (slot: string) => {
      current = slots.indexOf(slot)
      return { key: slot, value: current }
    },
    getConfigName: (index: number) => names[index],
  })
}

let pinia: Pinia
let wrapper: VueWrapper | null = null

// The page state after the device page's own data load: four profiles, the first current. The
// third was renamed on the keyboard since (the fake calls it "Game").
function loadedProfiles(list = ['Config1', 'Config2', 'Config3', 'Config4']) {
  const global = useGlobalStore()
  global.configList = list
  global.storedConfigNames = ['Work', '', 'Old name', ''].slice(0, list.length)
  global.currentConfig = 'Config1'
  return global
}

function mountSwitcher() {
  wrapper = mount(ProfileSwitcher, { global: { plugins: [ElementPlus, i18n, pinia] }, attachTo: document.body })
  return wrapper
}

// The pop-up is placed in the document body, outside the component's own element.
const slotButton = (slot: string) => document.body.querySelector<HTMLButtonElement>(`[data-slot="${slot}"]`)

async function openList(w: VueWrapper) {
  await w.get('[data-test="profile-current"]').trigger('click')
  await flushPromises()
}

async function choose(w: VueWrapper, slot: string) {
  await openList(w)
  slotButton(slot)!.click()
  await flushPromises()
}

beforeEach(() => {
  pinia = createPinia()
  setActivePinia(pinia)
  resetDeviceSession()
  ;(i18n.global.locale as unknown as { value: string }).value = 'en_US'
  vi.mocked(toast.success).mockClear()
  vi.mocked(toast.error).mockClear()
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

describe('profile switcher', () => {
  it.each([
    ['no profile', [], false],
    ['one profile', ['Config1'], false],
    ['two profiles', ['Config1', 'Config2'], true],
  ])('with %s it is shown: %s', (_name, list, shown) => {
    loadedProfiles(list)
    const w = mountSwitcher()
    expect(w.find('[data-test="profile-switcher"]').exists()).toBe(shown)
    if (shown) {
      expect(w.text()).toContain('Switch Config')
      expect(w.get('[data-test="profile-current"]').text()).toBe('Work')
      expect(w.find('[data-test="profile-current"] svg[data-icon="keyboard"]').exists()).toBe(true)
    }
  })

  it('lists every profile by name with the current one checked', async () => {
    loadedProfiles()
    const w = mountSwitcher()
    await openList(w)
    const names = ['Config1', 'Config2', 'Config3', 'Config4'].map((slot) => slotButton(slot)?.textContent?.trim())
    expect(names).toEqual(['Work', 'Config2', 'Old name', 'Config4'])
    expect(slotButton('Config1')!.querySelector('[data-icon="check-circle"]')).not.toBeNull()
    expect(slotButton('Config3')!.querySelector('[data-icon="circle"]')).not.toBeNull()
  })

  it('renames unnamed profiles in the new language at once, and keeps the stored names', async () => {
    loadedProfiles()
    const w = mountSwitcher()
    await openList(w)
    const shown = () => ['Config1', 'Config2', 'Config3', 'Config4'].map((slot) => slotButton(slot)?.textContent?.trim())
    const cases: Array<[string, string[]]> = [
      ['tr-TR', ['Work', 'Yapılandırma2', 'Old name', 'Yapılandırma4']],
      ['ja_JP', ['Work', '設定2', 'Old name', '設定4']],
      ['en_US', ['Work', 'Config2', 'Old name', 'Config4']],
    ]
    for (const [code, names] of cases) {
      ;(i18n.global.locale as unknown as { value: string }).value = code
      await flushPromises()
      expect(shown()).toEqual(names)
      expect(useGlobalStore().configNames).toEqual(names)
    }
  })

  it.each([
    ['Config3', 'Switched to: Game'],
    ['Config2', 'Switched to: Config2'],
  ])('choosing %s writes it, reloads the keyboard and then shows "%s"', async (slot, message) => {
    const sdk = profileKeyboard()
    setSdk(sdk)
    const global = loadedProfiles()
    const w = mountSwitcher()
    await choose(w, slot)

    const names = sdk.names()
    // The write is queued first, then the whole load runs and reads the profile back.
    expect(sdk.calls[0]).toEqual({ name: 'setConfig', args: [slot] })
    expect(names[1]).toBe('getProtocolVersion')
    expect(names.filter((n) => n === 'readKeyModel')).toHaveLength(1)
    expect(names).toContain('getLightingBase')
    expect(names.indexOf('getConfig')).toBeGreaterThan(names.indexOf('getConfigList'))
    expect(names.filter((n) => n === 'getConfigName')).toHaveLength(4)
    expect(global.currentConfig).toBe(slot)
    expect(toast.success).toHaveBeenCalledExactlyOnceWith(message)
    expect(toast.error).not.toHaveBeenCalled()
    expect(w.get('[data-test="profile-current"]').text()).toBe(message.replace('Switched to: ', ''))
  })

  it('choosing the current profile does nothing', async () => {
    const sdk = profileKeyboard()
    setSdk(sdk)
    loadedProfiles()
    const w = mountSwitcher()
    await choose(w, 'Config1')
    expect(sdk.calls).toEqual([])
    expect(toast.success).not.toHaveBeenCalled()
  })

  it('is dimmed and inactive while the global controls are locked', async () => {
    const sdk = profileKeyboard()
    setSdk(sdk)
    const global = loadedProfiles()
    const config = useConfigStore()
    const w = mountSwitcher()
    // Opened before the lock, then chosen from after it.
    await openList(w)
    config.disableConfig = true
    await flushPromises()
    slotButton('Config3')?.click()
    await flushPromises()
    expect(sdk.calls).toEqual([])
    expect(global.currentConfig).toBe('Config1')

    const current = w.get('[data-test="profile-current"]')
    expect(current.attributes('disabled')).toBeDefined()
    expect(w.get('[data-test="profile-switcher"]').classes()).toContain('disabled')

    config.disableConfig = false
    await flushPromises()
    expect(current.attributes('disabled')).toBeUndefined()
    await choose(w, 'Config3')
    expect(global.currentConfig).toBe('Config3')
  })

  it.each([
    // The keyboard refuses the write but answers the reads: its own profile stays current.
    ['refused', (sdk: FakeSdk) => {
      sdk.handlers.setConfig = () => {
        throw new Error('refused')
      }
    }, true],
    // The keyboard stops answering: the load ends early and the previous profile stays current.
    ['timed out', (sdk: FakeSdk) => {
      sdk.handlers.setConfig = () => {
        throw 'timeout'
      }
      sdk.handlers.getProtocolVersion = () => {
        throw 'timeout'
      }
    }, false],
  ])('a %s write is logged, not reported as a switch, and the switcher stays usable', async (_name, breakIt, readBack) => {
    const sdk = profileKeyboard()
    breakIt(sdk)
    setSdk(sdk)
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const global = loadedProfiles()
    const w = mountSwitcher()
    await choose(w, 'Config3')

    expect(errors).toHaveBeenCalledWith('setConfig:', expect.anything())
    expect(toast.success).not.toHaveBeenCalled()
    expect(global.currentConfig).toBe('Config1')
    expect(sdk.names().includes('getConfig')).toBe(readBack)
    expect(w.get('[data-test="profile-current"]').text()).toBe('Work')

    const healthy = profileKeyboard()
    setSdk(healthy)
    await choose(w, 'Config4')
    expect(global.currentConfig).toBe('Config4')
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('Switched to: Config4')
  })

  it('a failing read of the load still completes the switch the keyboard made', async () => {
    const sdk = profileKeyboard()
    sdk.handlers.getLightingPalette = () => {
      throw new Error('bad')
    }
    setSdk(sdk)
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const global = loadedProfiles()
    const w = mountSwitcher()
    await choose(w, 'Config3')
    expect(toast.error).toHaveBeenCalledOnce()
    expect(global.currentConfig).toBe('Config3')
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('Switched to: Game')
  })
  it('a second choice while a switch is still loading is ignored', async () => {
    const sdk = profileKeyboard()
    setSdk(sdk)
    const global = loadedProfiles()
    const first = switchProfile('Config3')
    expect(await switchProfile('Config4')).toBe(false)
    expect(await first).toBe(true)
    expect(sdk.calls.filter((c) => c.name === 'setConfig').map((c) => c.args)).toEqual([['Config3']])
    expect(global.currentConfig).toBe('Config3')
  })
})

describe('menu icons', () => {
  const names = [...appMenu.map((item) => item.icon), 'arrow-right', 'check-circle', 'circle', 'globe', 'fullscreen-enter', 'fullscreen-exit',
    'usb', 'a-bluetooth-24g', 'a-Bluetooth-10', 'a-bluetooth-20', 'a-bluetooth-30',
    'battery', 'battery-low', 'battery-high', 'battery-full', 'battery-low-Charge', 'battery-high-Charge', 'battery-full-Charge']

  it('covers the ten menu items', () => {
    expect(appMenu.map((item) => item.icon)).toEqual([
      'adjustment', 'lightbulb', 'keyboard', 'grid-view', 'git-pull-request', 'setting-1', 'gamepad', 'screencast', 'music', 'refresh',
    ])
  })

  it.each(names)('"%s" draws an inline line icon in the text colour', (name) => {
    const w = mount(MenuIcon, { props: { name } })
    const svg = w.find('svg')
    expect(svg.exists()).toBe(true)
    expect(svg.attributes('stroke')).toBe('currentColor')
    expect(svg.attributes('viewBox')).toBe('0 0 24 24')
    expect(svg.findAll('path, circle, rect').length).toBeGreaterThan(0)
    for (const element of [svg.element, ...svg.element.children]) expect(element.namespaceURI).toBe('http://www.w3.org/2000/svg')
  })

  it('every icon is its own picture and an unknown name draws nothing', () => {
    const drawings = names.map((name) => mount(MenuIcon, { props: { name } }).find('svg').element.innerHTML)
    expect(new Set(drawings).size).toBe(names.length)
    expect(mount(MenuIcon, { props: { name: 'nonsense' } }).find('svg').exists()).toBe(false)
  })
})
