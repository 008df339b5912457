import { afterEach, describe, expect, it } from 'vitest'
import { bridge, setBridge, splitBinary } from '@/device/bridge'

describe('binary parameters on the bridge', () => {
  const bytes = new Uint8Array([1, 2, 255])

  it.each([
    ['a parameter', [bytes, 'x'], [{ $bytes: true }, 'x'], bytes],
    ['a field of a record', [{ data: bytes, displayerType: 1 }], [{ data: { $bytes: true }, displayerType: 1 }], bytes],
    ['only the first goes raw', [bytes, { data: bytes }], [{ $bytes: true }, { data: 'AQL/' }], bytes],
    ['no bytes at all', [{ deep: { data: 'x' } }, [1, 2]], [{ deep: { data: 'x' } }, [1, 2]], null],
  ])('carries %s raw where the transport allows it', (_, params, expected, raw) => {
    const split = splitBinary(params, true)
    expect(split.params).toEqual(expected)
    expect(split.raw).toEqual(raw)
  })

  it('sends Base64 text where it cannot', () => {
    expect(splitBinary([{ data: bytes }], false)).toEqual({ params: [{ data: 'AQL/' }], raw: null })
  })
})

describe('the native window transport', () => {
  afterEach(() => {
    setBridge(null)
    delete (window as any).webkit
  })

  function nativeWindow() {
    const posted: unknown[] = []
    ;(window as any).webkit = {
      messageHandlers: {
        quorvex: {
          postMessage: (message: unknown) => {
            posted.push(message)
            const id = JSON.parse(typeof message === 'string' ? message : (message as any).text).id
            return Promise.resolve(JSON.stringify({ id, ok: true, result: 'done' }))
          },
        },
      },
    }
    setBridge(null)
    return posted
  }

  it('posts a message with bytes as JSON text, the bytes as Base64 (WebKit passes no typed arrays)', async () => {
    const posted = nativeWindow()
    const gif = new Uint8Array([0x47, 0x49, 0x46])
    await expect(bridge().call('openScreenGif', [{ data: gif, displayerType: 0 }])).resolves.toBe('done')
    expect(bridge().mode).toBe('native')
    expect(typeof posted[0]).toBe('string')
    expect(JSON.parse(posted[0] as string)).toMatchObject({ method: 'openScreenGif', params: [{ data: 'R0lG', displayerType: 0 }] })
  })

  it('posts a message without bytes as its JSON text', async () => {
    const posted = nativeWindow()
    await bridge().call('getDevices')
    expect(typeof posted[0]).toBe('string')
    expect(JSON.parse(posted[0] as string)).toMatchObject({ method: 'getDevices', params: [] })
  })
})
