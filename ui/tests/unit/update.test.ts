import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeSdk, type FakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { t } from '@/i18n'
import { bus } from '@/platform/bus'
import { confirmDialog, toast } from '@/platform/feedback'
import { openFile } from '@/platform/files'
import { listBackups, readBackup, removeBackup, saveBackup } from '@/platform/backups'
import { createOnlineClient, setOnlineClient } from '@/services/online'
import { checkFirmware, chooseFirmwareVersion } from '@/session/firmware'
import { loadDeviceData } from '@/session/load'
import {
  MAX_IMAGE_BYTES,
  cancelAccess,
  chooseLocalFile,
  confirmUpdate,
  formatFileSize,
  grantAccess,
  preselectSource,
  requestUpdate,
} from '@/session/update'
import { askDeleteBackup, restoreBackup, restoreFactory } from '@/session/updateBackup'
import { readSettings, setReportRate, setWirelessSleep, settings } from '@/session/updateSettings'
import { useConfigStore } from '@/stores/config'
import { useDeviceStore } from '@/stores/device'
import { useThreeModeStore } from '@/stores/threeMode'
import { useUpdateStore } from '@/stores/update'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() },
  confirmDialog: vi.fn(async () => false),
  showLoading: vi.fn(() => ({ close: vi.fn(), setText: vi.fn() })),
}))
vi.mock('@/platform/idle', async (orig) => ({ ...(await orig<object>()), runWhenIdle: vi.fn() }))
vi.mock('@/platform/files', () => ({ openFile: vi.fn() }))
vi.mock('@/platform/backups', () => ({
  saveBackup: vi.fn(),
  listBackups: vi.fn(async () => []),
  readBackup: vi.fn(),
  removeBackup: vi.fn(),
}))
vi.mock('@/session/load', async (orig) => ({
  ...(await orig<object>()),
  loadDeviceData: vi.fn(async () => ({ configNames: [], failed: [] })),
}))

const BOARD = 0x380001
const IMAGE = new Uint8Array([1, 2, 3, 4])
const entry = (version: string) => ({
  firmware_name: `QV_${version}.bin`,
  firmware_version: `v${version}`,
  firmware_file: `http://127.0.0.1:1/files/QV_${version}.bin`,
  firmware_time: '2024-01-10',
})
const record = { id: 'b1', model: 'Virtual HE104', serial: '2309', reason: 'update', created: '2026-12-15T21:00:00Z', size: 10, fileName: 'b1.json', plain: false }

let sdk: FakeSdk
let downloads: Record<string, () => unknown>

function openKeyboard({ appVersion = '1.2.8.0', runModeVersion = 0 } = {}) {
  const device = useDeviceStore()
  device.info = { type: 1, subType: 0, boardId: BOARD, appVersion, pcbVersion: '1', runModeVersion, sn: '2309', timestamp: '' }
  device.device = { id: 'k1', vendorId: 0x1ca6, productId: 0x1c18, usagePage: 65456, usage: 1, productName: 'Virtual HE104' }
  device.version = { mainVersion: 1, subVersion: 2, hardwareVersion: 1, softwareVersion: 0 }
  return device
}

// The sdk's upgrade: reports the given steps, then ends with `outcome` (a value, or a failure).
function upgradeWith(steps: string[], outcome: unknown | Error) {
  return async (_image: Uint8Array, onProgress?: (p: unknown) => void) => {
    for (const [i, updateStatus] of steps.entries()) onProgress?.({ updateStatus, percentage: Math.round(((i + 1) / steps.length) * 100) })
    if (outcome instanceof Error) throw outcome
    return outcome
  }
}

async function chooseLocal(name: string, bytes: Uint8Array) {
  vi.mocked(openFile).mockResolvedValueOnce({ name, bytes })
  return chooseLocalFile()
}

// Start and confirm.
async function runUpdate() {
  expect(requestUpdate()).toBe(true)
  await confirmUpdate()
}

beforeEach(() => {
  setActivePinia(createPinia())
  vi.clearAllMocks()
  vi.mocked(confirmDialog).mockResolvedValue(false)
  vi.mocked(listBackups).mockResolvedValue([])
  downloads = {}
  sdk = createFakeSdk({
    onlineGetFirmwarePack: () => ({ firmware: entry('1.3.0.0'), firmwares: [entry('1.3.0.0'), entry('1.2.0.0')] }),
    onlineDownloadFirmware: (url: string) => (downloads[url] ?? (() => ({ size: 4, image: btoa('\x01\x02\x03\x04') })))(),
    exportConfiguration: () => ({ fileName: 'keyboard_config.json', mediaType: 'application/json', text: '{"data":"x"}' }),
    resetUpgradeStatus: () => null,
    getDevicesInfo: () => useDeviceStore().info,
    getDevices: () => [useDeviceStore().device],
    requestDevice: () => null,
    init: () => useDeviceStore().device,
  })
  setSdk(sdk)
  setOnlineClient(createOnlineClient(() => undefined))
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  vi.mocked(saveBackup).mockResolvedValue(record)
})

describe('firmware sources', () => {
  it.each([
    { installed: '1.2.8.0', offered: '1.3.0.0', newer: true, downgrade: false, source: 'online' },
    { installed: '1.10.0.0', offered: '1.9.0.0', newer: false, downgrade: true, source: 'local' },
    { installed: '1.3.0.0', offered: '1.3.0.0', newer: false, downgrade: false, source: 'online' },
    { installed: '1-3-0-0', offered: '1.2.0.0', newer: false, downgrade: true, source: 'local' },
  ])('installed $installed, offered $offered: newer $newer, downgrade $downgrade', async ({ installed, offered, newer, downgrade, source }) => {
    sdk.handlers.onlineGetFirmwarePack = () => ({ firmware: entry(offered), firmwares: [] })
    const device = openKeyboard({ appVersion: installed })
    await checkFirmware()
    preselectSource()
    const update = useUpdateStore()
    expect([device.hasNewVersion, update.onlineDowngrade, update.source]).toEqual([newer, downgrade, source])
    expect(update.onlineImage).toMatchObject({ boardId: BOARD, version: `v${offered}`, bytes: IMAGE })
  })

  it('clears the bytes before a query, so a failed download keeps nothing from before and Start refuses', async () => {
    openKeyboard()
    await checkFirmware()
    const update = useUpdateStore()
    expect(update.selectedImage?.bytes).toEqual(IMAGE)
    downloads[entry('1.3.0.0').firmware_file] = () => Promise.reject(new Error('HTTP 500'))
    await checkFirmware()
    expect(update.onlineImage).toBeNull()
    expect(useDeviceStore().binData).toBe('')
    expect(requestUpdate()).toBe(false)
    expect(sdk.names()).not.toContain('upgrade')
  })

  it('refuses bytes downloaded for another keyboard', async () => {
    const device = openKeyboard()
    await checkFirmware()
    device.info = { ...device.info!, boardId: BOARD + 1 }
    expect(requestUpdate()).toBe(false)
    expect(toast.error).toHaveBeenCalledWith(t('updateImageMismatch'))
  })

  it('a history choice switches only after its download succeeded', async () => {
    openKeyboard()
    await checkFirmware()
    const update = useUpdateStore()
    downloads[entry('1.2.0.0').firmware_file] = () => Promise.reject(new Error('offline'))
    expect(await chooseFirmwareVersion(entry('1.2.0.0'))).toBe(false)
    expect(update.onlineEntry?.firmware_version).toBe('v1.3.0.0')
    expect(update.selectedImage).toBeNull()
    delete downloads[entry('1.2.0.0').firmware_file]
    expect(await chooseFirmwareVersion(entry('1.2.0.0'))).toBe(true)
    expect([update.onlineEntry?.firmware_version, update.selectedImage?.version, update.onlineDowngrade]).toEqual(['v1.2.0.0', 'v1.2.0.0', true])
    // The user's own choice survives a later preselection.
    preselectSource()
    expect(update.source).toBe('online')
  })

  it.each([
    { name: 'firmware.bin.txt', bytes: IMAGE, error: () => t('updateSelectBin') },
    { name: 'FIRMWARE.BIN', bytes: new Uint8Array(0), error: () => t('updateFileEmpty') },
    { name: 'big.bin', bytes: new Uint8Array(MAX_IMAGE_BYTES + 1), error: () => t('updateFileTooLarge', { size: formatFileSize(MAX_IMAGE_BYTES) }) },
  ])('refuses the local file $name and keeps the previous choice', async ({ name, bytes, error }) => {
    openKeyboard()
    expect(await chooseLocal('good.bin', IMAGE)).toBe(true)
    expect(await chooseLocal(name, bytes)).toBe(false)
    expect(toast.error).toHaveBeenCalledWith(error())
    expect(useUpdateStore().localImage?.name).toBe('good.bin')
  })

  it.each([
    [0, '0 B'],
    [1536, '1.5 KB'],
    [262144, '256 KB'],
    [5 * 1024 ** 3, '5 GB'],
  ])('formats %i bytes as %s', (size, text) => {
    expect(formatFileSize(size)).toBe(text)
  })
})

describe('update run', () => {
  const writeSteps = ['beforeToBoot', 'afterToBoot', 'beforeToBootDelay', 'afterToBootDelay', 'isWriting', 'afterWrite', 'beforeToApp', 'AfterToApp']

  it('backs up first, writes, unlocks, and restores the backup when the user accepts', async () => {
    openKeyboard()
    sdk.handlers.upgrade = upgradeWith(writeSteps, true)
    vi.mocked(confirmDialog).mockResolvedValue(true)
    vi.mocked(readBackup).mockResolvedValue({ record, text: '{"data":"x"}' })
    sdk.handlers.importConfiguration = () => ({ success: true, writes: 300, failed: 0 })
    await chooseLocal('fw.bin', IMAGE)
    await runUpdate()
    const update = useUpdateStore()
    expect(update.phase).toBe('done')
    expect(sdk.names().indexOf('exportConfiguration')).toBeLessThan(sdk.names().indexOf('upgrade'))
    expect(vi.mocked(saveBackup).mock.calls[0][0]).toMatchObject({ model: 'Virtual HE104', serial: '2309', reason: 'update', plain: false, text: '{"data":"x"}' })
    expect(vi.mocked(saveBackup).mock.calls[0][0].fileName).toMatch(/^Virtual_HE104_2309_\d{8}-\d{6}\.json$/)
    expect(sdk.calls.find((c) => c.name === 'importConfiguration')?.args[0]).toEqual({ text: '{"data":"x"}' })
    expect(useDeviceStore().isUpdate).toBe(false)
    expect(useConfigStore().disabledMenu).toEqual([])
    expect(useConfigStore().isCalibrationDialog).toBe(true)
    expect(toast.success).toHaveBeenCalledWith(t('updateRestoreSuccess'))
  })

  it('a partial restore is reported as a failure, never as success', async () => {
    openKeyboard()
    vi.mocked(readBackup).mockResolvedValue({ record, text: '{"data":"x"}' })
    sdk.handlers.importConfiguration = () => ({ success: true, writes: 300, failed: 2 })
    expect(await restoreBackup('b1')).toBe(false)
    expect(toast.error).toHaveBeenCalledWith(t('updateRestorePartial', { failed: 2, writes: 300 }))
    expect(toast.success).not.toHaveBeenCalled()
    expect(loadDeviceData).toHaveBeenCalled()
  })

  it('a failed validation resets the upgrade state, keeps only this page for a keyboard left in its boot loader, and Retry succeeds', async () => {
    const device = openKeyboard()
    sdk.handlers.upgrade = async (_image: Uint8Array, onProgress?: (p: unknown) => void) => {
      onProgress?.({ updateStatus: 'isWriting', percentage: 100 })
      device.info = { ...device.info!, runModeVersion: 255 }
      throw new Error('Vali Failed')
    }
    await chooseLocal('fw.bin', IMAGE)
    await runUpdate()
    const update = useUpdateStore()
    expect([update.phase, update.failure, update.keyboardState]).toEqual(['failed', 'Vali Failed', 'bootLoader'])
    expect(toast.error).toHaveBeenCalledWith('Vali Failed')
    expect(sdk.names()).toContain('resetUpgradeStatus')
    expect(device.isUpdate).toBe(false)
    expect(useConfigStore().disabledMenu).not.toContain('update')
    expect(useConfigStore().disabledMenu).toContain('performance')

    sdk.handlers.upgrade = upgradeWith(writeSteps, true)
    sdk.calls.length = 0
    await runUpdate()
    expect(update.phase).toBe('done')
    // No configuration is asked of a boot loader.
    expect(sdk.names()).not.toContain('exportConfiguration')
  })

  it('an image written whose keyboard does not come back is reported as written, and Cancel unlocks', async () => {
    openKeyboard()
    sdk.handlers.upgrade = upgradeWith([...writeSteps, 'beforeToAppDelay', 'AfterToAppDelay', 'APPNoDevice'], null)
    await chooseLocal('fw.bin', IMAGE)
    await runUpdate()
    const update = useUpdateStore()
    expect([update.phase, update.accessDialog, update.progress]).toEqual(['written', 'app', 100])
    expect(toast.error).not.toHaveBeenCalled()
    await cancelAccess()
    expect([update.phase, update.accessDialog]).toEqual(['written', null])
    expect(useDeviceStore().isUpdate).toBe(false)
  })

  it('boot loader not found: the access dialog reconnects only the same keyboard, then writes again', async () => {
    const device = openKeyboard()
    sdk.handlers.upgrade = upgradeWith(['beforeToBoot', 'afterToBoot', 'noDevice'], null)
    await chooseLocal('fw.bin', IMAGE)
    await runUpdate()
    const update = useUpdateStore()
    expect(update.accessDialog).toBe('boot')
    const other = { ...device.device!, id: 'k2', productId: 0x1c19 }
    sdk.handlers.getDevices = () => [other]
    expect(await grantAccess()).toBe(false)
    expect(sdk.names()).not.toContain('init')
    expect(update.accessDialog).toBe('boot')
    const same = { ...device.device!, id: 'k3' }
    sdk.handlers.getDevices = () => [other, same]
    sdk.handlers.upgrade = upgradeWith(writeSteps, true)
    expect(await grantAccess()).toBe(true)
    expect(sdk.calls.find((c) => c.name === 'init')?.args).toEqual(['k3'])
    expect(update.phase).toBe('done')
  })

  it('Cancel in the boot loader access dialog ends the run and unlocks the wizard', async () => {
    openKeyboard()
    sdk.handlers.upgrade = upgradeWith(['beforeToBoot', 'noDevice'], null)
    await chooseLocal('fw.bin', IMAGE)
    await runUpdate()
    await cancelAccess()
    const update = useUpdateStore()
    expect([update.phase, update.accessDialog, update.running]).toEqual(['failed', null, false])
    expect(useConfigStore().disabledMenu).toEqual([])
  })

  it('a failed backup asks first; declining sends nothing to the keyboard', async () => {
    openKeyboard()
    sdk.handlers.upgrade = upgradeWith(writeSteps, true)
    vi.mocked(saveBackup).mockRejectedValue(new Error('disk full'))
    await chooseLocal('fw.bin', IMAGE)
    await runUpdate()
    expect(confirmDialog).toHaveBeenCalledTimes(1)
    expect(sdk.names()).not.toContain('upgrade')
    expect(useUpdateStore().phase).toBe('idle')
    expect(useConfigStore().disabledMenu).toEqual([])
  })
})

describe('settings row and factory reset', () => {
  it('shows the current report rate by name on a keyboard without the fastest rates', async () => {
    openKeyboard()
    sdk.handlers.getLightingSleepTime = () => 10
    sdk.handlers.getRateOfReturnList = () => ({ total: 4, list: ['R1KHz', 'R500Hz', 'R250Hz', 'R125Hz'] })
    sdk.handlers.getRateOfReturn = () => ({ key: 'R1KHz', value: 3 })
    await readSettings()
    expect(settings.rates.map((r) => r.label)).toEqual(['1KHz', '500Hz', '250Hz', '125Hz'])
    expect([settings.rate, settings.lightingSleep]).toEqual(['R1KHz', 10])
  })

  it('a failed report rate write shows the error and reads the rate back', async () => {
    openKeyboard()
    sdk.handlers.getRateOfReturnList = () => ({ total: 2, list: ['R1KHz', 'R500Hz'] })
    sdk.handlers.getRateOfReturn = () => ({ key: 'R1KHz', value: 3 })
    sdk.handlers.setRateOfReturn = () => Promise.reject('timeout')
    expect(await setReportRate('R500Hz')).toBe(false)
    expect(toast.error).toHaveBeenCalledWith(`${t('updateSetRateFail')} timeout`)
    expect(settings.rate).toBe('R1KHz')
  })

  it('deep sleep shorter than shallow sleep is refused without a write', async () => {
    openKeyboard()
    expect(await setWirelessSleep(30, 5)).toBe(false)
    expect(sdk.calls).toEqual([])
    sdk.handlers.setThreeModeSleepTime = (s: number, d: number) => ({ shallowSleepTime: s, deepSleepTime: d })
    expect(await setWirelessSleep(5, 30)).toBe(true)
    expect(sdk.calls.map((c) => c.args)).toEqual([[5, 30]])
    expect([settings.shallowSleep, settings.deepSleep]).toEqual([5, 30])
  })

  it('factory reset backs up first and does nothing when the backup fails', async () => {
    openKeyboard()
    sdk.handlers.GFSRestore = () => ({ key: 'All', value: 0 })
    vi.mocked(saveBackup).mockRejectedValueOnce(new Error('disk full'))
    expect(await restoreFactory({ backup: true })).toBe(false)
    expect(sdk.names()).not.toContain('GFSRestore')
    vi.useFakeTimers()
    try {
      const done = restoreFactory({ backup: true })
      await vi.runAllTimersAsync()
      expect(await done).toBe(true)
    } finally {
      vi.useRealTimers()
    }
    expect(sdk.names()).toEqual(['exportConfiguration', 'exportConfiguration', 'GFSRestore'])
    expect(vi.mocked(saveBackup).mock.calls[1][0].reason).toBe('reset')
    expect(useConfigStore().isCalibrationDialog).toBe(true)
  })

  it('over the 2.4 GHz receiver the reset is sent without waiting and the page goes back to connecting', async () => {
    const device = openKeyboard()
    device.isthreeDevice = true
    useThreeModeStore().threeModeInfo = { mode: 1, charge: 0, battery: 90 }
    sdk.handlers.GFSRestore = () => new Promise(() => undefined)
    const left = vi.fn()
    bus.on('disconnect', left)
    expect(await restoreFactory({ backup: false })).toBe(true)
    bus.off('disconnect', left)
    expect(sdk.names()).toEqual(['GFSRestore'])
    expect(left).toHaveBeenCalledWith(false)
    expect(loadDeviceData).not.toHaveBeenCalled()
  })
})

describe('what the core says the last run left', () => {
  it.each([
    { state: 'application', written: true, phase: 'written', menusOpen: true },
    { state: 'bootLoader', written: false, phase: 'failed', menusOpen: false },
    { state: 'unknown', written: false, phase: 'failed', menusOpen: false },
  ])('a run that threw, with the keyboard in $state (written $written), ends $phase', async ({ state, written, phase, menusOpen }) => {
    openKeyboard()
    const fake = sdk as unknown as Record<string, unknown>
    fake.getUpgradeState = vi.fn(async () => ({ state, written }))
    sdk.handlers.upgrade = upgradeWith(['isWriting'], new Error('timeout'))
    await chooseLocal('fw.bin', IMAGE)
    await runUpdate()
    expect(useUpdateStore().phase).toBe(phase)
    expect(useConfigStore().disabledMenu.length === 0).toBe(menusOpen)
    expect(useDeviceStore().isUpdate).toBe(false)
    expect(vi.mocked(toast.error).mock.calls.length > 0).toBe(phase === 'failed')
  })
})

describe('choices that belong to one keyboard', () => {
  it('a local file chosen for one keyboard is dropped when another keyboard is checked, kept for the same one', async () => {
    const device = openKeyboard()
    await checkFirmware()
    await chooseLocal('fw.bin', IMAGE)
    await checkFirmware()
    expect(useUpdateStore().localImage?.name).toBe('fw.bin')
    device.info = { ...device.info!, sn: 'another' }
    await checkFirmware()
    expect(useUpdateStore().localImage).toBeNull()
  })
})

describe('backup list', () => {
  it.each([
    { confirmed: true, removed: true },
    { confirmed: false, removed: false },
  ])('delete asks first; confirmed $confirmed removes $removed', async ({ confirmed, removed }) => {
    vi.mocked(confirmDialog).mockResolvedValue(confirmed)
    expect(await askDeleteBackup(record)).toBe(removed)
    expect(vi.mocked(removeBackup).mock.calls).toEqual(removed ? [['b1']] : [])
  })
})
