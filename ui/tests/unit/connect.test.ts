import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { confirmDialog, toast } from '@/platform/feedback'
import { locales } from '@/locales'
import { connectFromConnectPage } from '@/session/connect'
import { resetDeviceSession } from '@/stores/device'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn() },
  // The user has not answered yet.
  confirmDialog: vi.fn(() => new Promise<boolean>(() => undefined)),
  showLoading: vi.fn(() => ({ close: vi.fn() })),
}))

const rec = (id: string, usagePage: number) => ({ id, vendorId: 7334, productId: 7193, usagePage, usage: 1, productName: id })
// The interface starts in Turkish.
const NOT_ANSWERING_TEXT = locales['tr-TR'].messages.keyboardPairingWait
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

  it('shows the pairing message and stays when the keyboard does not answer', async () => {
    const sdk = createFakeSdk({
      getDevices: () => [rec('c', 65456)],
      init: () => null,
      getProtocolVersion: () => Promise.reject('timeout'),
    })
    setSdk(sdk)
    const go = vi.fn()
    expect(await connectFromConnectPage(go)).toBe(false)
    expect(toast.error).toHaveBeenCalledWith(NOT_ANSWERING_TEXT)
    expect(go).not.toHaveBeenCalled()
  })

  it('shows the pairing message when no keyboard is permitted', async () => {
    setSdk(createFakeSdk({ getDevices: () => [], getProtocolVersion: () => Promise.reject(new Error('no device open')) }))
    const go = vi.fn()
    expect(await connectFromConnectPage(go)).toBe(false)
    expect(toast.error).toHaveBeenCalledWith(NOT_ANSWERING_TEXT)
    expect(go).not.toHaveBeenCalled()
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
