import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { compareVersion, isVersionAtLeast } from '@/device/version'
import { convertStyle, rootFontSize } from '@/platform/scaling'
import { isHeartbeatFresh } from '@/platform/singleInstance'
import { visibleMenu } from '@/session/menu'
import { appMenu } from '@/stores/config'
import { guard } from '@/router'
import { useDeviceStore } from '@/stores/device'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn() },
  confirmDialog: vi.fn(async () => false),
  showLoading: vi.fn(() => ({ close: vi.fn() })),
}))

describe('root font size', () => {
  it.each([
    [960, 1, 12],
    [3840, 1, 24],
    [1920, 1, 16],
    [1920, 1.25, 12.8],
    [2400, 1, 20],
  ])('width %d at zoom %d gives %d px', (width, zoom, size) => {
    expect(rootFontSize(width, zoom)).toBeCloseTo(size, 5)
  })
})

describe('scaling directives', () => {
  it('converts pixel values and leaves others', () => {
    expect(convertStyle({ width: '24px', height: 'auto', fontSize: 18 }, 'rem')).toEqual({
      width: '1.5rem',
      height: 'auto',
      'font-size': '1.125rem',
    })
    expect(convertStyle({ marginLeft: 96, top: '10%' }, 'vw')).toEqual({ 'margin-left': '5vw', top: '10%' })
    expect(convertStyle({ width: 1 }, 'vw')).toEqual({ width: '0.05208vw' })
  })
})

describe('single instance heartbeat', () => {
  const now = 1_700_000_000_000
  it.each([
    [null, false],
    [String(now - 4000), true],
    [String(now - 6000), false],
    ['garbage', false],
  ])('stored %s is fresh: %s', (stored, fresh) => {
    expect(isHeartbeatFresh(stored, now)).toBe(fresh)
  })
})

describe('version gates', () => {
  it('compares dotted versions', () => {
    expect(compareVersion('1.2', '1.1.9.9')).toBe(1)
    expect(compareVersion('1.0.0.0', '1')).toBe(0)
    expect(compareVersion('1.0.x.1', '1.0.0.2')).toBe(-1)
  })

  const v1140 = { mainVersion: 1, subVersion: 1, hardwareVersion: 4, softwareVersion: 0 }
  it.each([
    ['1.0.1.0', true],
    ['1.1.4.0', true],
    ['1.1.5.0', false],
    ['1.2.1.0', false],
  ])('1.1.4.0 opens %s: %s', (gate, open) => {
    expect(isVersionAtLeast(v1140, gate)).toBe(open)
  })

  it('gates the handle, screen and voice menu items', () => {
    const keys = (facts: Partial<Parameters<typeof visibleMenu>[1]>) =>
      visibleMenu(appMenu, {
        version: v1140,
        xboxSupported: true,
        normalSupported: true,
        hasDisplay: false,
        trumpetCount: 0,
        ...facts,
      }).map((i) => i.key)
    expect(keys({})).toEqual(['performance', 'lighting', 'customKey', 'highLevelKey', 'macro', 'config', 'update'])
    const v1150 = { ...v1140, subVersion: 1, hardwareVersion: 5 }
    expect(keys({ version: v1150, hasDisplay: true, trumpetCount: 1 })).toContain('handle')
    expect(keys({ version: v1150, normalSupported: false })).not.toContain('handle')
    expect(keys({ hasDisplay: true })).toContain('screen')
    expect(keys({ trumpetCount: 2 })).toContain('voice')
    expect(keys({ trumpetCount: 2, version: { ...v1140, hardwareVersion: 1 } })).not.toContain('voice')
  })
})

describe('navigation guard', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('lets /connect through without connecting', async () => {
    const device = useDeviceStore()
    const connect = vi.spyOn(device, 'connectDevice')
    expect(await guard({ path: '/connect' })).toBe(true)
    expect(connect).not.toHaveBeenCalled()
  })

  it.each([
    ['connected', true, null, true],
    ['connects', false, true, true],
    ['cannot connect', false, false, { path: '/connect', replace: true }],
    ['throws', false, 'throw', { path: '/connect', replace: true }],
  ])('%s', async (_name, connected, result, expected) => {
    const device = useDeviceStore()
    device.connectDeviceStatus = connected as boolean
    vi.spyOn(device, 'connectDevice').mockImplementation(async () => {
      if (result === 'throw') throw new Error('gone')
      return result as boolean
    })
    expect(await guard({ path: '/device' })).toEqual(expected)
  })
})
