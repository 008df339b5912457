import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { loadPageStorage, memoryBackend, setStorageBackend } from '@/platform/pageStorage'
import { i18n } from '@/i18n'
import { localeCodes, locales } from '@/locales'
import { CLOSE_DELAY_MS, RUNNING_KEY, checkSingleInstance } from '@/platform/singleInstance'

const settle = () => vi.advanceTimersByTimeAsync(0)

describe('single running copy', () => {
  let backend: ReturnType<typeof memoryBackend>
  let now: number

  beforeEach(async () => {
    vi.useFakeTimers()
    now = 1_700_000_000_000
    backend = memoryBackend()
    setStorageBackend(backend)
    await loadPageStorage()
    vi.spyOn(console, 'log').mockImplementation(() => undefined)
  })

  afterEach(() => {
    // Ends the heartbeat a test started.
    window.dispatchEvent(new Event('pagehide'))
    setStorageBackend(null)
    vi.useRealTimers()
    ;(i18n.global.locale as unknown as { value: string }).value = 'tr-TR'
  })

  const hooks = () => ({ warn: vi.fn(), close: vi.fn(), now: () => now })

  it('starts with no heartbeat stored and beats every 500 ms', async () => {
    const h = hooks()
    expect(await checkSingleInstance(h)).toBe(true)
    await settle()
    expect(backend.data.get(RUNNING_KEY)).toBe(String(now))
    now += 500
    await vi.advanceTimersByTimeAsync(500)
    expect(backend.data.get(RUNNING_KEY)).toBe(String(now))
    expect(h.warn).not.toHaveBeenCalled()
  })

  it('removes the heartbeat and stops beating when the page goes away', async () => {
    expect(await checkSingleInstance(hooks())).toBe(true)
    await settle()
    window.dispatchEvent(new Event('pagehide'))
    await settle()
    expect(backend.data.has(RUNNING_KEY)).toBe(false)
    await vi.advanceTimersByTimeAsync(2000)
    expect(backend.data.has(RUNNING_KEY)).toBe(false)
  })

  it('refuses a copy that finds a fresh heartbeat: warns, and closes its window 3 s later', async () => {
    backend.data.set(RUNNING_KEY, String(now - 4000))
    const h = hooks()
    expect(await checkSingleInstance(h)).toBe(false)
    expect(h.warn).toHaveBeenCalledWith(locales['tr-TR'].messages.secondCopyWarning)
    await vi.advanceTimersByTimeAsync(CLOSE_DELAY_MS - 1)
    expect(h.close).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(h.close).toHaveBeenCalledTimes(1)
    // The first copy's heartbeat is left alone.
    expect(backend.data.get(RUNNING_KEY)).toBe(String(now - 4000))
  })

  it('starts after a copy whose heartbeat went stale', async () => {
    backend.data.set(RUNNING_KEY, String(now - 6000))
    expect(await checkSingleInstance(hooks())).toBe(true)
  })

  it.each(localeCodes)('warns in the chosen language (%s)', async (code) => {
    ;(i18n.global.locale as unknown as { value: string }).value = code
    backend.data.set(RUNNING_KEY, String(now - 1000))
    const h = hooks()
    expect(await checkSingleInstance(h)).toBe(false)
    expect(h.warn).toHaveBeenCalledExactlyOnceWith(locales[code].messages.secondCopyWarning)
    await vi.advanceTimersByTimeAsync(CLOSE_DELAY_MS)
  })
})
