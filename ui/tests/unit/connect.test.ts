import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { confirmDialog, toast } from '@/platform/feedback'
import { connectFromConnectPage, connecting } from '@/session/connect'
import { t } from '@/i18n'
import { resetDeviceSession } from '@/stores/device'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn() },
  // The user has not answered yet.
  confirmDialog: vi.fn(() => new Promise<boolean>(() => undefined)),
  showLoading: vi.fn(() => ({ close: vi.fn() })),
}))

const rec = (id: string, usagePage: number) => ({ id, vendorId: 7334, productId: 7193, usagePage, usage: 1, productName: id })
const version = { mainVersion: 1, subVersion: 2, hardwareVersion: 0, softwareVersion: 0 }

beforeEach(() => {
  setActivePinia(createPinia())
  resetDeviceSession()
  vi.mocked(toast.error).mockClear()
  vi.mocked(confirmDialog).mockClear()
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
})

describe('connect button', () => {
  it('opens the keyboard, reads its protocol version and goes to the device page', async () => {
    const sdk = createFakeSdk({ getDevices: () => [rec('c', 65456)], init: () => null, getProtocolVersion: () => version })
    setSdk(sdk)
    const go = vi.fn()
    expect(await connectFromConnectPage(go)).toBe(true)
    expect(sdk.names()).toEqual(['getDevices', 'init', 'getProtocolVersion'])
    expect(go).toHaveBeenCalledTimes(1)
    expect(toast.error).not.toHaveBeenCalled()
  })

  // What the user is told when the connect cannot go on: the pairing message only for a
  // keyboard reached through its receiver.
  it.each([
    { what: 'a cable keyboard that does not answer', devices: [rec('c', 65456)], text: () => t('keyboardNotAnswering') },
    { what: 'a receiver whose keyboard is not paired', devices: [rec('r', 65408)], text: () => t('keyboardPairingWait') },
    { what: 'no keyboard at all', devices: [], text: () => t('noKeyboardFound') },
  ])('tells about $what and stays', async ({ devices, text }) => {
    setSdk(createFakeSdk({ getDevices: () => devices, init: () => null, getProtocolVersion: () => Promise.reject('timeout') }))
    const go = vi.fn()
    expect(await connectFromConnectPage(go)).toBe(false)
    expect(toast.error).toHaveBeenCalledTimes(1)
    expect(toast.error).toHaveBeenCalledWith(text())
    expect(go).not.toHaveBeenCalled()
  })

  it('is marked as connecting while it runs, and a second press meanwhile does nothing', async () => {
    let answer: (v: unknown) => void = () => undefined
    const sdk = createFakeSdk({
      getDevices: () => [rec('c', 65456)],
      init: () => null,
      getProtocolVersion: () => new Promise((resolve) => (answer = resolve)),
    })
    setSdk(sdk)
    const go = vi.fn()
    const first = connectFromConnectPage(go)
    expect(connecting.value).toBe(true)
    expect(await connectFromConnectPage(go)).toBe(false)
    await vi.waitFor(() => expect(sdk.names()).toContain('getProtocolVersion'))
    answer(version)
    expect(await first).toBe(true)
    expect(connecting.value).toBe(false)
    expect(sdk.names().filter((n) => n === 'getDevices')).toHaveLength(1)
    expect(go).toHaveBeenCalledTimes(1)
  })

  it('with cable and receiver leaves it to the conflict dialog: no version read, no error', async () => {
    const sdk = createFakeSdk({
      getDevices: () => [rec('r', 65408), rec('c', 65456)],
      init: () => null,
      getProtocolVersion: () => Promise.reject(new Error('no device open')),
    })
    setSdk(sdk)
    const go = vi.fn()
    expect(await connectFromConnectPage(go)).toBe(false)
    expect(confirmDialog).toHaveBeenCalledTimes(1)
    expect(sdk.names()).toEqual(['getDevices'])
    expect(toast.error).not.toHaveBeenCalled()
    expect(go).not.toHaveBeenCalled()
  })
})
