import { describe, expect, it } from 'vitest'
import { splitBinary } from '@/device/bridge'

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
