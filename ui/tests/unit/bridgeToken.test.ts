import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridgeToken } from '@/device/bridge'

const TOKEN = 'a'.repeat(64)

describe('the bridge token in browser mode', () => {
  beforeEach(() => {
    sessionStorage.clear()
    history.replaceState(null, '', '/connect')
  })

  afterEach(() => {
    vi.unstubAllGlobals()
  })

  it('trades a one-time code once and forgets the code', async () => {
    history.replaceState(null, '', '/connect?rgb=1#code=c0de')
    const fetch = vi.fn(async () => new Response(TOKEN + '\n', { status: 200 }))
    vi.stubGlobal('fetch', fetch)
    expect(await bridgeToken()).toBe(TOKEN)
    expect(fetch).toHaveBeenCalledTimes(1)
    expect(fetch.mock.calls[0]).toEqual(['/__token', expect.objectContaining({ method: 'POST', body: 'c0de' })])
    expect(location.hash).toBe('')
    expect(location.search).toBe('?rgb=1')
    // A reload finds the token kept in the tab, and trades nothing.
    expect(await bridgeToken()).toBe(TOKEN)
    expect(fetch).toHaveBeenCalledTimes(1)
  })

  it('falls back to the kept token when the code is refused', async () => {
    sessionStorage.setItem('quorvex-token', TOKEN)
    history.replaceState(null, '', '/#code=spent')
    vi.stubGlobal('fetch', vi.fn(async () => new Response('Invalid or used code\n', { status: 403 })))
    expect(await bridgeToken()).toBe(TOKEN)
  })

  it('takes the token from the printed address', async () => {
    history.replaceState(null, '', `/#token=${TOKEN}`)
    const fetch = vi.fn()
    vi.stubGlobal('fetch', fetch)
    expect(await bridgeToken()).toBe(TOKEN)
    expect(sessionStorage.getItem('quorvex-token')).toBe(TOKEN)
    expect(fetch).not.toHaveBeenCalled()
  })
})
