import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { createFakeSdk, type FakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { i18n } from '@/i18n'
import { listBackups, readBackup, removeBackup, saveBackup, type BackupRecord } from '@/platform/backups'
import { confirmDialog, toast } from '@/platform/feedback'
import { openFile, saveFileAs } from '@/platform/files'
import ConfigPage from '@/pages/config/index.vue'
import RenameDialog from '@/pages/config/RenameDialog.vue'
import { CONFIG_NAME_MAX_BYTES, filterConfigName } from '@/session/profile'
import { exportFileName, percentOf, presentSections, type ConfigPreview } from '@/session/shareConfig'
import { useConfigStore } from '@/stores/config'
import { resetDeviceSession, useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() },
  confirmDialog: vi.fn(async () => false),
  showLoading: vi.fn(() => ({ close: vi.fn(), setText: vi.fn() })),
}))
vi.mock('@/platform/idle', async (orig) => ({ ...(await orig<object>()), runWhenIdle: vi.fn() }))
vi.mock('@/platform/files', () => ({ openFile: vi.fn(), saveFileAs: vi.fn() }))
vi.mock('@/platform/backups', () => ({
  saveBackup: vi.fn(),
  listBackups: vi.fn(async () => []),
  readBackup: vi.fn(),
  removeBackup: vi.fn(),
}))

const utf8Length = (text: string) => new TextEncoder().encode(text).length

describe('profile name filter', () => {
  const ideographs = '一二三四五六七八九十百'
  const extB = '𠀀𠀁𠀂𠀃𠀄𠀅𠀆𠀇𠀈𠀉'
  it.each([
    ['punctuation and symbols go', 'Gam-er_1!', 'Gamer1'],
    ['12 letters keep the first 10', 'abcdefghijkl', 'abcdefghij'],
    ['Turkish letters stay', 'Çağrı', 'Çağrı'],
    ['dotted capital I stays', 'İstanbul 34', 'İstanbul34'],
    ['a decomposed ç is one letter', 'C\u0327ag\u0306ri', 'Çağri'],
    ['kana with the long-vowel mark', 'ゲーム・セット', 'ゲームセット'],
    ['Hangul', '게임 설정!', '게임설정'],
    ['11 Chinese characters keep 10 (30 bytes)', ideographs, ideographs.slice(0, 10)],
    ['spaces and emoji go', 'Hi 👋 there', 'Hithere'],
    ['four-byte ideographs stop at 32 bytes', extB, Array.from(extB).slice(0, 8).join('')],
    ['nothing allowed leaves nothing', ' -_!?', ''],
  ])('%s: %s -> %s', (_case, input, expected) => {
    const kept = filterConfigName(input)
    expect(kept).toBe(expected)
    expect(utf8Length(kept)).toBeLessThanOrEqual(CONFIG_NAME_MAX_BYTES)
    // Filtering what was kept changes nothing (the field filters every input again).
    expect(filterConfigName(kept)).toBe(kept)
  })
})

describe('export file name and progress', () => {
  const day = new Date(2026, 11, 5, 23, 59)
  it.each([
    ['Virtual HE104', 'keyboard_config_Virtual-HE104_2026-12-05.json'],
    ['Pro/X: "Mag"*', 'keyboard_config_Pro-X-Mag_2026-12-05.json'],
    ['Çağrı 键盘', 'keyboard_config_Çağrı-键盘_2026-12-05.json'],
    ['', 'keyboard_config_2026-12-05.json'],
    ['../..', 'keyboard_config_2026-12-05.json'],
  ])('model %j gives %s', (model, name) => {
    expect(exportFileName(model, day)).toBe(name)
  })

  it.each([
    [{ current: 50, total: 200, percentage: 25 }, 25],
    [{ current: 3, total: 4 }, 75],
    [{ percentage: 140 }, 100],
    [null, 0],
    [{ current: 1, total: 0 }, 0],
  ])('progress %j is %i %', (record, percent) => {
    expect(percentOf(record)).toBe(percent)
  })
})

const SLOTS = ['Config1', 'Config2', 'Config3', 'Config4']
const LIGHT = { area: 'Keyboard', open: 'Open', mode: 3, luminance: 80, speed: 50, direction: 'Forward', selectStaticColor: 0 }

// A wired keyboard with four profiles that keeps its current profile and its names, answers
// every read of the data load, and exports a fixed text.
function keyboard(names = ['Work', '', 'Game', '']): FakeSdk {
  let current = 0
  const stored = [...names]
  const sdk = createFakeSdk({
    getProtocolVersion: () => ({ mainVersion: 1, subVersion: 2, hardwareVersion: 1, softwareVersion: 0 }),
    getDevicesInfo: () => ({ type: 0, subType: 0, boardId: 1, appVersion: '1.2.8.0', pcbVersion: '1-0-0-0', runModeVersion: 0, sn: 'SN1', timestamp: '' }),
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
    getLightingArea: () => ({ total: 1, areas: [{ index: 0, count: 104, rows: 6, cols: 21 }] }),
    getDoubleLighting: () => ({ doubleLighting: 0 }),
    getSpecialLighting: () => ({ specialLighting: 1 }),
    getLightingBase: () => LIGHT,
    getLightingPalette: () => ({ staticColors: [] }),
    getLightingColorCorrection: () => ({ R: 255, G: 255, B: 255 }),
    getDisplayerInfo: () => ({ hasDisplay: false, displayerType: 0, gifNum: 0 }),
    getLightingSleepTime: () => 10,
    getConfigList: () => ({ total: 4, list: SLOTS }),
    getConfig: () => ({ key: SLOTS[current], value: current }),
    setConfig: (slot: string) => {
      current = SLOTS.indexOf(slot)
      return { key: slot, value: current }
    },
    getConfigName: (index: number) => stored[index],
    setConfigName: (index: number, name: string) => {
      stored[index] = name
      return [2, 3, 4, index]
    },
    exportConfiguration: () => ({ fileName: 'keyboard_config.json', mediaType: 'application/json', text: '{"data":"CURRENT"}' }),
  })
  return sdk
}

// The preview the core gives for a file of the open keyboard's model.
const PREVIEW: ConfigPreview = {
  keyboardName: 'Virtual HE104',
  pid: 0x1c18,
  vid: 0x1ca6,
  firmwareVersion: '1.2.8.0',
  protocolVersion: '1.2.1.0',
  exportedAt: '2026-12-01T10:30:00Z',
  sn: 'SN1',
  sameModel: true,
  sections: { layers: 104, performance: 104, advancedKeys: 0, macros: 2, lighting: true },
}

function answerInspect(sdk: FakeSdk, fn: (...args: any[]) => unknown) {
  sdk.handlers.inspectConfiguration = fn
}

const BACKUP: BackupRecord = {
  id: 'b1', model: 'Virtual HE104', serial: 'SN1', reason: 'import', created: '2026-12-15T20:00:00Z', size: 18, fileName: 'keyboard_config_Virtual-HE104_2026-12-15.json', plain: false,
}

let pinia: Pinia
let wrapper: VueWrapper | null = null

function loaded(isNoConfigRename = false) {
  const global = useGlobalStore()
  global.configList = [...SLOTS]
  global.storedConfigNames = ['Work', '', 'Game', '']
  global.currentConfig = 'Config1'
  global.isNoConfigRename = isNoConfigRename
  const device = useDeviceStore()
  device.device = { id: 'd1', usage: 1, usagePage: 0xffb0, vendorId: 0x1ca6, productId: 0x1c18, productName: 'Virtual HE104' }
  device.info = { type: 0, subType: 0, boardId: 1, appVersion: '1.2.8.0', pcbVersion: '', runModeVersion: 0, sn: 'SN1', timestamp: '' }
  return global
}

async function mountPage() {
  wrapper = mount(ConfigPage, { global: { plugins: [ElementPlus, i18n, pinia] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const cardNames = (w: VueWrapper) => w.findAll('[data-slot] [data-test=profile-name]').map((n) => n.text())
const inBody = (selector: string) => document.body.querySelector<HTMLElement>(selector)

async function click(selector: string) {
  const element = inBody(selector)
  expect(element, selector).not.toBeNull()
  element!.click()
  await flushPromises()
}

async function rename(w: VueWrapper, card: number, text: string) {
  await w.findAll('[data-test=profile-rename]')[card].trigger('click')
  await flushPromises()
  const input = inBody('input[data-test=rename-input]') as HTMLInputElement
  input.value = text
  input.dispatchEvent(new Event('input'))
  await flushPromises()
  return input
}

beforeEach(() => {
  pinia = createPinia()
  setActivePinia(pinia)
  resetDeviceSession()
  ;(i18n.global.locale as unknown as { value: string }).value = 'en_US'
  vi.clearAllMocks()
  vi.mocked(listBackups).mockResolvedValue([])
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
  vi.restoreAllMocks()
})

describe('My Config page: profile cards', () => {
  it('shows a card per profile with the current one marked, Rename buttons and the trailing card', async () => {
    setSdk(keyboard())
    loaded()
    const w = await mountPage()
    expect(w.text()).toContain('Keyboard Scheme')
    expect(w.text()).toContain('Customize or select a system scheme')
    expect(cardNames(w)).toEqual(['Work', 'Config2', 'Game', 'Config4'])
    const current = w.findAll('[data-slot]').filter((c) => c.classes('current'))
    expect(current.map((c) => c.attributes('data-slot'))).toEqual(['Config1'])
    expect(current[0].find('[data-test=profile-badge]').text()).toBe('Current')
    expect(w.findAll('[data-test=profile-badge]')).toHaveLength(1)
    expect(w.findAll('[data-test=profile-rename]')).toHaveLength(4)
    expect(w.get('[data-test=profile-coming]').text()).toContain('Coming Soon~')
    expect(w.get('[data-test=profile-coming]').text()).toContain('More features coming soon')
  })

  it('has no Rename buttons while no profile has a stored name', async () => {
    setSdk(keyboard(['', '', '', '']))
    loaded(true)
    const w = await mountPage()
    expect(w.findAll('[data-test=profile-rename]')).toHaveLength(0)
  })

  it('a card click runs the full data load, as the profile switcher does, then names the profile', async () => {
    const sdk = keyboard()
    setSdk(sdk)
    const global = loaded()
    const w = await mountPage()
    sdk.calls.length = 0
    await w.get('[data-slot=Config3]').trigger('click')
    await flushPromises()
    const names = sdk.names()
    expect(sdk.calls[0]).toEqual({ name: 'setConfig', args: ['Config3'] })
    // Identity, the key model, the lighting of the new profile and the profile names again.
    for (const read of ['getProtocolVersion', 'readKeyModel', 'getLightingArea', 'getLightingBase', 'getLightingPalette', 'getConfig']) {
      expect(names, read).toContain(read)
    }
    expect(names.filter((n) => n === 'getConfigName')).toHaveLength(4)
    expect(global.currentConfig).toBe('Config3')
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('Switched to: Game')
    expect(w.findAll('[data-slot]').filter((c) => c.classes('current')).map((c) => c.attributes('data-slot'))).toEqual(['Config3'])
  })

  it('a refused switch shows the reason and leaves the current card', async () => {
    const sdk = keyboard()
    sdk.handlers.setConfig = () => {
      throw new Error('指令被拒绝')
    }
    setSdk(sdk)
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const global = loaded()
    const w = await mountPage()
    await w.get('[data-slot=Config2]').trigger('click')
    await flushPromises()
    expect(global.currentConfig).toBe('Config1')
    expect(toast.success).not.toHaveBeenCalled()
    expect(toast.error).toHaveBeenCalledWith('Switching the profile failed: Command rejected')
  })

  it('clicking the current card or any card while locked writes nothing', async () => {
    const sdk = keyboard()
    setSdk(sdk)
    loaded()
    const w = await mountPage()
    sdk.calls.length = 0
    await w.get('[data-slot=Config1]').trigger('click')
    useConfigStore().disableConfig = true
    await w.get('[data-slot=Config2]').trigger('click')
    await flushPromises()
    expect(sdk.calls).toEqual([])
  })
})

describe('My Config page: rename', () => {
  it('filters the input as typed, counts it, and shows the name the keyboard read back', async () => {
    const sdk = keyboard()
    setSdk(sdk)
    const global = loaded()
    const w = await mountPage()
    const input = await rename(w, 1, 'Gam-er_1! Çağrı')
    expect(input.value).toBe('Gamer1Çağr')
    expect(inBody('[data-test=rename-counter]')!.textContent).toBe('10/10')
    await click('[data-test=rename-confirm]')
    expect(sdk.calls.filter((c) => c.name === 'setConfigName').map((c) => c.args)).toEqual([[1, 'Gamer1Çağr']])
    // Read back after the write.
    expect(sdk.names().lastIndexOf('getConfigName')).toBeGreaterThan(sdk.names().indexOf('setConfigName'))
    expect(cardNames(w)[1]).toBe('Gamer1Çağr')
    expect(global.configNames[1]).toBe('Gamer1Çağr')
    expect(toast.success).toHaveBeenCalledWith('Name saved')
  })

  it.each([
    ['refused', () => { throw new Error('数据长度不足') }, 'Renaming failed: The reply is too short'],
    ['not answered', () => { throw 'timeout' }, 'Renaming failed: The keyboard did not answer in time'],
  ])('a %s write keeps the old name and shows the reason', async (_case, fail, message) => {
    const sdk = keyboard()
    sdk.handlers.setConfigName = fail
    setSdk(sdk)
    const global = loaded()
    const w = await mountPage()
    await rename(w, 2, 'Arena')
    await click('[data-test=rename-confirm]')
    expect(cardNames(w)[2]).toBe('Game')
    expect(global.storedConfigNames[2]).toBe('Game')
    expect(toast.success).not.toHaveBeenCalled()
    expect(toast.error).toHaveBeenCalledExactlyOnceWith(message)
    expect(w.findComponent(RenameDialog).props('open')).toBe(false)
  })

  it('a name the keyboard did not keep is an error, not a rename', async () => {
    const sdk = keyboard()
    sdk.handlers.setConfigName = () => [2, 3, 4, 0]
    setSdk(sdk)
    loaded()
    const w = await mountPage()
    await rename(w, 3, 'Arena')
    await click('[data-test=rename-confirm]')
    expect(cardNames(w)[3]).toBe('Config4')
    expect(toast.error).toHaveBeenCalledExactlyOnceWith('Renaming failed: The keyboard did not keep the new name')
  })

  it('a blank name writes nothing', async () => {
    const sdk = keyboard()
    setSdk(sdk)
    loaded()
    const w = await mountPage()
    sdk.calls.length = 0
    await rename(w, 0, ' !?')
    await click('[data-test=rename-confirm]')
    expect(sdk.calls).toEqual([])
    expect(cardNames(w)[0]).toBe('Work')
  })
})

describe('My Config page: export', () => {
  it('saves the exported text under a name with the model and the date, and names the saved file', async () => {
    const sdk = keyboard()
    setSdk(sdk)
    loaded()
    vi.mocked(saveFileAs).mockResolvedValue('/home/u/keyboard_config_Virtual-HE104_2026-12-15.json')
    const w = await mountPage()
    await w.get('[data-test=share-export]').trigger('click')
    await flushPromises()
    expect(sdk.names()).toContain('exportConfiguration')
    const [name, bytes, options] = vi.mocked(saveFileAs).mock.calls[0]
    expect(name).toBe(exportFileName('Virtual HE104', new Date()))
    expect(new TextDecoder().decode(bytes)).toBe('{"data":"CURRENT"}')
    expect(options?.mime).toBe('application/json')
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('Configuration saved as /home/u/keyboard_config_Virtual-HE104_2026-12-15.json')
  })

  it('a failed export shows its reason; a cancelled save says nothing', async () => {
    const sdk = keyboard()
    sdk.handlers.exportConfiguration = () => {
      throw new Error('导出文件失败: 当前没有设备')
    }
    setSdk(sdk)
    loaded()
    const w = await mountPage()
    await w.get('[data-test=share-export]').trigger('click')
    await flushPromises()
    expect(saveFileAs).not.toHaveBeenCalled()
    expect(toast.error).toHaveBeenCalledExactlyOnceWith('Export failed: Failed to export the file: No keyboard is selected')

    sdk.handlers.exportConfiguration = () => ({ fileName: 'keyboard_config.json', mediaType: 'application/json', text: '{}' })
    vi.mocked(saveFileAs).mockResolvedValue(null)
    await w.get('[data-test=share-export]').trigger('click')
    await flushPromises()
    expect(toast.success).not.toHaveBeenCalled()
    expect(toast.error).toHaveBeenCalledOnce()
  })
})

describe('My Config page: import', () => {
  const FILE_TEXT = '{"data":"FROM FILE"}'

  function chooseFile(text = FILE_TEXT) {
    vi.mocked(openFile).mockResolvedValue({ name: 'a.json', bytes: new TextEncoder().encode(text) })
  }

  async function openPreview(w: VueWrapper) {
    await w.get('[data-test=share-import]').trigger('click')
    await flushPromises()
  }

  // Unticks every section but the given ones in the preview.
  async function keepOnly(sections: string[]) {
    for (const box of document.body.querySelectorAll<HTMLElement>('[data-section]')) {
      const input = box.querySelector('input') as HTMLInputElement
      if (input.checked !== sections.includes(box.dataset.section!)) {
        input.click()
        await flushPromises()
      }
    }
  }

  it('shows what the file holds before anything is written, and Cancel writes nothing', async () => {
    const sdk = keyboard()
    answerInspect(sdk, () => PREVIEW)
    setSdk(sdk)
    loaded()
    chooseFile()
    const w = await mountPage()
    sdk.calls.length = 0
    await openPreview(w)
    expect(sdk.calls).toEqual([{ name: 'inspectConfiguration', args: [{ text: FILE_TEXT }, false] }])
    expect(inBody('[data-test=preview-keyboard]')!.textContent).toBe('Virtual HE104 (1CA6:1C18)')
    expect(inBody('[data-test=preview-firmware]')!.textContent).toBe('1.2.8.0')
    expect(inBody('[data-test=preview-protocol]')!.textContent).toBe('1.2.1.0')
    expect(inBody('[data-test=preview-date]')!.textContent).toMatch(/2026/)
    const boxes = [...document.body.querySelectorAll<HTMLElement>('[data-section]')].map((b) => [
      b.dataset.section,
      (b.querySelector('input') as HTMLInputElement).checked,
      (b.querySelector('input') as HTMLInputElement).disabled,
      `${b.querySelector('.label')!.textContent} | ${b.querySelector('.detail')!.textContent}`,
    ])
    expect(boxes).toEqual([
      ['layers', true, false, 'Key layers | Keys: 104'],
      ['performance', true, false, 'Performance | Keys: 104'],
      ['advancedKeys', false, true, 'Advanced keys | Not in the file'],
      ['macros', true, false, 'Macros | Macros: 2'],
      ['lighting', true, false, 'Lighting | Included'],
    ])
    await click('[data-test=preview-cancel]')
    expect(sdk.calls).toHaveLength(1)
    expect(saveBackup).not.toHaveBeenCalled()
  })

  it('an older file without a date says so', async () => {
    const sdk = keyboard()
    answerInspect(sdk, () => ({ ...PREVIEW, exportedAt: null }))
    setSdk(sdk)
    loaded()
    chooseFile()
    const w = await mountPage()
    await openPreview(w)
    expect(inBody('[data-test=preview-date]')!.textContent).toBe('Not recorded (older file)')
  })

  it.each([
    ['damaged', new Error('解析文件失败: unexpected end of input'), 'Import failed: Failed to parse the file: unexpected end of input'],
    ['another model', new Error('导入的键盘型号与当前键盘型号不一致'), 'Import failed: The imported keyboard model does not match the current keyboard'],
  ])('a %s file is refused with the reason and nothing is written', async (_case, reason, message) => {
    const sdk = keyboard()
    answerInspect(sdk, () => {
      throw reason
    })
    setSdk(sdk)
    loaded()
    chooseFile()
    const w = await mountPage()
    sdk.calls.length = 0
    await openPreview(w)
    expect(toast.error).toHaveBeenCalledExactlyOnceWith(message)
    expect(inBody('[data-test=import-preview] [data-section]')).toBeNull()
    expect(sdk.names()).toEqual(['inspectConfiguration'])
    expect(saveBackup).not.toHaveBeenCalled()
  })

  it('a file of another model cannot be applied from the preview', async () => {
    const sdk = keyboard()
    answerInspect(sdk, () => ({ ...PREVIEW, sameModel: false }))
    setSdk(sdk)
    loaded()
    chooseFile()
    const w = await mountPage()
    await openPreview(w)
    expect(inBody('[data-test=preview-other-model]')).not.toBeNull()
    expect((inBody('[data-test=preview-apply]') as HTMLButtonElement).disabled).toBe(true)
  })

  it('backs up the keyboard, imports only the chosen sections, reloads, and lists the backup to undo', async () => {
    const sdk = keyboard()
    answerInspect(sdk, () => PREVIEW)
    let lockedDuringImport: boolean | null = null
    sdk.handlers.importConfiguration = () => {
      lockedDuringImport = useConfigStore().disableConfig
      return { success: true, writes: 520, failed: 0 }
    }
    setSdk(sdk)
    loaded()
    chooseFile()
    vi.mocked(saveBackup).mockResolvedValue(BACKUP)
    const w = await mountPage()
    await openPreview(w)
    await keepOnly(['layers'])
    sdk.calls.length = 0
    vi.mocked(listBackups).mockResolvedValue([BACKUP, { ...BACKUP, id: 'other', serial: 'SN9' }])
    await click('[data-test=preview-apply]')

    const names = sdk.names()
    // The backup is read and kept before the first write.
    expect(names[0]).toBe('exportConfiguration')
    expect(saveBackup).toHaveBeenCalledExactlyOnceWith({
      model: 'Virtual HE104', serial: 'SN1', reason: 'import', fileName: exportFileName('Virtual HE104', new Date()), text: '{"data":"CURRENT"}', plain: false,
    })
    const imports = sdk.calls.filter((c) => c.name === 'importConfiguration')
    expect(imports).toHaveLength(1)
    expect(imports[0].args[0]).toEqual({ text: FILE_TEXT })
    expect(imports[0].args[3]).toEqual({ sections: ['layers'] })
    expect(typeof imports[0].args[4]).toBe('function')
    expect(lockedDuringImport).toBe(true)
    // Then the whole keyboard is read again, without the profile list.
    const after = names.slice(names.indexOf('importConfiguration'))
    expect(after).toContain('getProtocolVersion')
    expect(after).toContain('readKeyModel')
    expect(after).not.toContain('getConfigList')
    expect(toast.success).toHaveBeenCalledExactlyOnceWith('Configuration imported')
    expect(toast.error).not.toHaveBeenCalled()
    expect(useConfigStore().disableConfig).toBe(false)
    expect(useConfigStore().disabledMenu).toEqual([])
    // Only this keyboard's backup.
    expect(w.findAll('[data-backup]').map((b) => b.attributes('data-backup'))).toEqual(['b1'])
  })

  it.each([
    ['some writes failed', { success: false, writes: 300, failed: 7 }, '7 of 300 writes failed: the keyboard now holds only part of the file.'],
    ['failures counted beside a success flag', { success: true, writes: 300, failed: 2 }, '2 of 300 writes failed: the keyboard now holds only part of the file.'],
    ['a lighting write ended it', { success: false, writes: 40, failed: 0, error: 'timeout' }, 'Import failed: The keyboard did not answer in time'],
  ])('%s: no success, the failure is shown and the page reads the keyboard again', async (_case, result, message) => {
    const sdk = keyboard()
    answerInspect(sdk, () => PREVIEW)
    sdk.handlers.importConfiguration = () => result
    setSdk(sdk)
    loaded()
    chooseFile()
    vi.mocked(saveBackup).mockResolvedValue(BACKUP)
    const w = await mountPage()
    await openPreview(w)
    sdk.calls.length = 0
    await click('[data-test=preview-apply]')
    expect(toast.success).not.toHaveBeenCalled()
    expect(toast.error).toHaveBeenCalledExactlyOnceWith(message)
    expect(sdk.names().slice(sdk.names().indexOf('importConfiguration'))).toContain('readKeyModel')
  })

  it('without a backup nothing is imported', async () => {
    const sdk = keyboard()
    answerInspect(sdk, () => PREVIEW)
    setSdk(sdk)
    loaded()
    chooseFile()
    vi.mocked(saveBackup).mockRejectedValue(new Error('No space left on device'))
    const w = await mountPage()
    await openPreview(w)
    await click('[data-test=preview-apply]')
    expect(sdk.names()).not.toContain('importConfiguration')
    expect(toast.error).toHaveBeenCalledExactlyOnceWith(
      'The current configuration could not be backed up, so nothing was imported: No space left on device',
    )
    expect(useConfigStore().disableConfig).toBe(false)
  })

  it('undo writes the whole backup back after asking, and not when declined', async () => {
    const sdk = keyboard()
    sdk.handlers.importConfiguration = () => ({ success: true, writes: 520, failed: 0 })
    setSdk(sdk)
    loaded()
    vi.mocked(listBackups).mockResolvedValue([BACKUP])
    vi.mocked(readBackup).mockResolvedValue({ record: BACKUP, text: '{"data":"BACKUP"}' })
    const w = await mountPage()
    sdk.calls.length = 0

    vi.mocked(confirmDialog).mockResolvedValueOnce(false)
    await w.get('[data-test=backup-undo]').trigger('click')
    await flushPromises()
    expect(sdk.calls).toEqual([])
    expect(readBackup).not.toHaveBeenCalled()

    vi.mocked(confirmDialog).mockResolvedValueOnce(true)
    await w.get('[data-test=backup-undo]').trigger('click')
    await flushPromises()
    expect(readBackup).toHaveBeenCalledWith('b1')
    const imports = sdk.calls.filter((c) => c.name === 'importConfiguration')
    expect(imports).toHaveLength(1)
    expect(imports[0].args[0]).toEqual({ text: '{"data":"BACKUP"}' })
    expect(imports[0].args[3]).toEqual({})
    expect(sdk.names()).toContain('readKeyModel')
    expect(toast.success).toHaveBeenCalledOnce()
    expect(vi.mocked(toast.success).mock.calls[0][0]).toMatch(/^The configuration saved on .*2026.* is back on the keyboard$/)
  })
})

describe('My Config page: backups', () => {
  it('deletes a backup only after asking, and lists what is left', async () => {
    setSdk(keyboard())
    loaded()
    vi.mocked(listBackups).mockResolvedValue([BACKUP])
    const w = await mountPage()
    vi.mocked(confirmDialog).mockResolvedValueOnce(false)
    await w.get('[data-test=backup-delete]').trigger('click')
    await flushPromises()
    expect(removeBackup).not.toHaveBeenCalled()

    vi.mocked(confirmDialog).mockResolvedValueOnce(true)
    vi.mocked(listBackups).mockResolvedValue([])
    await w.get('[data-test=backup-delete]').trigger('click')
    await flushPromises()
    expect(removeBackup).toHaveBeenCalledExactlyOnceWith('b1')
    expect(w.findAll('[data-backup]')).toHaveLength(0)
    expect(w.get('[data-test=backups-empty]').text()).toBe('No backups of this keyboard yet.')
  })

  it('a failed delete or listing shows the reason', async () => {
    setSdk(keyboard())
    loaded()
    vi.mocked(listBackups).mockResolvedValue([BACKUP])
    vi.mocked(removeBackup).mockRejectedValueOnce(new Error('Permission denied'))
    vi.mocked(confirmDialog).mockResolvedValueOnce(true)
    const w = await mountPage()
    await w.get('[data-test=backup-delete]').trigger('click')
    await flushPromises()
    expect(toast.error).toHaveBeenCalledExactlyOnceWith('The backup could not be deleted: Permission denied')
    expect(w.findAll('[data-backup]')).toHaveLength(1)

    wrapper!.unmount()
    vi.mocked(listBackups).mockRejectedValueOnce(new Error('Input/output error'))
    const again = await mountPage()
    expect(again.get('[data-test=backups-error]').text()).toBe('The backups could not be listed: Input/output error')
  })
})

describe('sections a preview offers', () => {
  it.each([
    [{ layers: 104, performance: 104, advancedKeys: 3, macros: 1, lighting: true }, ['layers', 'performance', 'advancedKeys', 'macros', 'lighting']],
    [{ layers: [{ row: 0, col: 1 }], performance: 0, advancedKeys: 0, macros: 0, lighting: false }, ['layers']],
    [{ layers: 0, performance: 0, advancedKeys: 0, macros: 0, lighting: false }, []],
  ])('%j -> %j', (sections, expected) => {
    expect(presentSections({ ...PREVIEW, sections })).toEqual(expected)
  })
})
