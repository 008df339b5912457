import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeSdk, type FakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import {
  createOnlineClient,
  NOT_INSTALLED_TEXT,
  onlineClient,
  onlineStatus,
  resetOnlineStatus,
  setOnlineClient,
} from '@/services/online'
import { checkFirmware } from '@/session/firmware'
import { useDeviceStore } from '@/stores/device'
import { useGlobalStore } from '@/stores/global'
import { usePerformanceStore } from '@/stores/performance'

const OFFLINE = 'The online service is not configured (no service base address): Quorvex works offline'
const board = { boardId: 0x1a2b, vid: 0x0c45, pid: 0x1c19 }
const pack = {
  firmware: { firmware_name: 'kb-1.3.0.0.bin', firmware_version: 'v1.3.0.0', firmware_file: 'http://127.0.0.1:1/files/kb-1.3.0.0.bin' },
  firmwares: [{ firmware_version: 'v1.3.0.0', firmware_time: '2024-05-20', firmware_file: 'http://127.0.0.1:1/files/kb-1.3.0.0.bin' }],
}

let sdk: FakeSdk
let shown: ReturnType<typeof vi.fn<(text: string) => void>>

beforeEach(() => {
  setActivePinia(createPinia())
  resetOnlineStatus()
  shown = vi.fn<(text: string) => void>()
  sdk = createFakeSdk({
    onlineGetAxisList: () => [{ axis_id: 1, axis_name: 'Jade' }],
    onlineGetAxisListV3: () => [{ list: [{ axis_id: 7, axis_name: '磁玉Pro' }] }],
    onlineGetFirmwarePack: () => pack,
    onlineDownloadFirmware: () => ({ size: 3, image: btoa('\x01\x02\xff') }),
  })
  setSdk(sdk)
  setOnlineClient(createOnlineClient(shown))
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
})

describe('online client', () => {
  it('answers through the host operations and marks the service as online', async () => {
    expect(onlineStatus.state).toBe('unknown')
    expect(await onlineClient().getAxisList()).toEqual([{ axis_id: 1, axis_name: 'Jade' }])
    expect(await onlineClient().getAxisListV3(board)).toEqual([{ list: [{ axis_id: 7, axis_name: '磁玉Pro' }] }])
    expect(await onlineClient().getFirmwarePack()).toEqual(pack)
    expect(await onlineClient().downloadFirmware('http://127.0.0.1:1/files/x.bin')).toEqual(new Uint8Array([1, 2, 255]))
    expect(sdk.calls.map((c) => [c.name, c.args])).toEqual([
      ['onlineGetAxisList', []],
      ['onlineGetAxisListV3', [board]],
      // Without a board the host asks about the open keyboard.
      ['onlineGetFirmwarePack', []],
      ['onlineDownloadFirmware', ['http://127.0.0.1:1/files/x.bin']],
    ])
    expect(onlineStatus).toEqual({ state: 'online', reason: '' })
    expect(shown).not.toHaveBeenCalled()
  })

  // The host rejects with its message as a plain string (device errors) or as an Error.
  it.each([
    { form: 'a plain string', failure: () => Promise.reject(OFFLINE) },
    { form: 'an Error', failure: () => Promise.reject(new Error(OFFLINE)) },
  ])('in the background, a failure given as $form only leaves the offline state', async ({ failure }) => {
    sdk.handlers.onlineGetAxisList = failure
    await expect(onlineClient().getAxisList()).rejects.toThrow(OFFLINE)
    expect(shown).not.toHaveBeenCalled()
    expect(onlineStatus).toEqual({ state: 'offline', reason: OFFLINE })
  })

  it('in the foreground shows the failure text, and a later success clears the offline state', async () => {
    sdk.handlers.onlineGetFirmwarePack = () => Promise.reject('请求错误，未找到该资源')
    await expect(onlineClient().getFirmwarePack(board, { foreground: true })).rejects.toThrow('请求错误，未找到该资源')
    expect(shown).toHaveBeenCalledExactlyOnceWith('请求错误，未找到该资源')
    expect(onlineStatus.state).toBe('offline')
    await onlineClient().getAxisList({ foreground: true })
    expect(shown).toHaveBeenCalledTimes(1)
    expect(onlineStatus).toEqual({ state: 'online', reason: '' })
  })

  it('before it is installed every request fails quietly without calling the host', async () => {
    setOnlineClient(null)
    await expect(onlineClient().getAxisList()).rejects.toThrow(NOT_INSTALLED_TEXT)
    expect(sdk.calls).toEqual([])
    expect(onlineStatus.state).toBe('offline')
  })
})

describe('background users of the online client', () => {
  function openKeyboard(appVersion: string) {
    const device = useDeviceStore()
    device.info = { type: 1, subType: 0, boardId: 0x1a2b, appVersion, pcbVersion: '1', runModeVersion: 0, sn: 'x', timestamp: '' } as any
    device.device = { id: 'k', vendorId: 0x0c45, productId: 0x1c19, usagePage: 65456, usage: 1, productName: 'K' } as any
    return device
  }

  it.each([
    { appVersion: '1.2.8.0', newer: true },
    { appVersion: '1.3.0.0', newer: false },
  ])('the firmware check for a keyboard at $appVersion marks a new version: $newer', async ({ appVersion, newer }) => {
    const device = openKeyboard(appVersion)
    expect(await checkFirmware()).toEqual(pack)
    expect(device.hasNewVersion).toBe(newer)
    expect(device.httpReturnNoFirmware).toBe(false)
    expect(device.resBin).toEqual(pack)
    expect(device.binData).toEqual(new Uint8Array([1, 2, 255]))
    expect(useGlobalStore().firmwares).toEqual(pack.firmwares)
    expect(sdk.names()).toEqual(['onlineGetFirmwarePack', 'onlineDownloadFirmware'])
  })

  it('the firmware check without the service marks that no firmware was offered, quietly', async () => {
    sdk.handlers.onlineGetFirmwarePack = () => Promise.reject(OFFLINE)
    const device = openKeyboard('1.2.8.0')
    device.hasNewVersion = true // left by the keyboard used before
    expect(await checkFirmware()).toBeNull()
    expect(device.httpReturnNoFirmware).toBe(true)
    expect(device.hasNewVersion).toBe(false)
    expect(shown).not.toHaveBeenCalled()
    expect(onlineStatus).toEqual({ state: 'offline', reason: OFFLINE })
  })

  it('the switch library of a second-generation keyboard asks for its own board', async () => {
    openKeyboard('1.2.8.0')
    sdk.handlers.getAxisList = () => ({ total: 0, list: [] })
    const performance = usePerformanceStore()
    const list = await performance.getAxisList()
    expect(sdk.calls.find((c) => c.name === 'onlineGetAxisListV3')?.args).toEqual([board])
    expect(list.map((r) => [r.axis_id, r.axis_name, r.axisIndex])).toEqual([[7, 'Manyetik Yeşim Pro HE Anahtar', 0]])
    expect(performance.isAxisStatus).toBe('v2')
  })
})
