import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { createFakeSdk, type FakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { confirmDialog, toast } from '@/platform/feedback'
import { t } from '@/i18n'
import { makeKeyRecord, emptyLayout } from '@/model/keys'
import { useGlobalStore } from '@/stores/global'
import { useKeyboardStore } from '@/stores/keyboard'
import { keyReadProgress } from '@/session/keys'
import { applyCombination, assignKeycode, pickPaletteCode, restoreFactoryLayout, restoreKeyDefault } from '@/session/remap'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() },
  confirmDialog: vi.fn(async () => true),
  showLoading: vi.fn(() => ({ close: vi.fn(), setText: vi.fn() })),
}))
vi.mock('@/session/keys', async () => {
  const { ref } = await import('vue')
  return { keyReadProgress: ref(null), readKeyLayout: vi.fn(async () => []) }
})
vi.mock('@/session/pageData', () => ({ loadPageData: vi.fn(async () => undefined) }))

// A keyboard whose row 0 holds A S W D Q 0 at columns 0-5 (column 5 a knob) and nothing else;
// setKeyCode answers with what it stored unless `failWrite` says otherwise.
function setup({ failWrite }: { failWrite?: (req: any) => boolean } = {}): FakeSdk {
  const keyboard = useKeyboardStore()
  const layout = emptyLayout()
  const codes = [4, 22, 26, 7, 20, 0]
  codes.forEach((code, col) => {
    layout[0][col] = makeKeyRecord(0, col, code)
  })
  keyboard.setLayout(layout)
  keyboard.setKeyLayoutStyle(
    Array.from({ length: 6 }, (_, r) =>
      Array.from({ length: 21 }, (_, c) => ({ row: r, col: c, ratio: r === 0 && c < 6 ? (c === 5 ? 12 : 1) : 0, type: 0 })),
    ),
  )
  const sdk = createFakeSdk({
    setKeyCode: (req: any) => {
      if (failWrite?.(req)) throw 'timeout'
      return { ...req }
    },
    getKeyCode: (req: any) => ({ ...req, keycode: 4 }),
    setSystemType: (mode: string) => ({ key: mode }),
  })
  setSdk(sdk)
  return sdk
}

const writes = (sdk: FakeSdk) => sdk.calls.filter((c) => c.name === 'setKeyCode').map((c) => c.args[0])

beforeEach(() => {
  setActivePinia(createPinia())
  vi.mocked(confirmDialog).mockReset().mockResolvedValue(true)
  for (const fn of Object.values(toast)) vi.mocked(fn).mockClear()
  keyReadProgress.value = null
})

describe('layer keys', () => {
  it.each([
    [0, 0xf100, [[0, 0xf100], [1, 1], [2, 1], [3, 1]], true],
    [1, 0xf102, [[1, 0xf102], [2, 1], [3, 1]], true],
    [2, 0xf101, [[2, 0xf101], [3, 1]], true],
    [3, 0xf103, [[3, 0xf103]], false],
  ])('on layer %i, %i lands on that layer with the transparent key above and asks first: %j', async (layer, code, expected, asks) => {
    const sdk = setup()
    const keyboard = useKeyboardStore()
    keyboard.checkFnLayer(layer)
    expect(await assignKeycode(0, 1, code)).toBe('written')
    expect(writes(sdk).map((w: any) => [w.layer, w.keycode])).toEqual(expected)
    expect(vi.mocked(confirmDialog).mock.calls.length).toBe(asks ? 1 : 0)
    expect(keyboard.keyboardLayout[0][1].keyValue).toBe(code)
    expect(keyboard.keyboardLayout[0][1].customKeys.win[`fn${layer}` as 'fn0'].bindKeyValue).toBe(code)
    if (layer < 3) expect(keyboard.keyboardLayout[0][1].customKeys.win.fn3.bindKeyValue).toBe(1)
  })

  it('writes nothing when the question is cancelled', async () => {
    const sdk = setup()
    vi.mocked(confirmDialog).mockResolvedValue(false)
    useKeyboardStore().checkFnLayer(1)
    expect(await assignKeycode(0, 1, 0xf101)).toBe('cancelled')
    expect(writes(sdk)).toEqual([])
  })
})

describe('assigning a code', () => {
  it('writes on the shown layer and in the current OS mode\'s half only', async () => {
    const sdk = setup()
    const keyboard = useKeyboardStore()
    useGlobalStore().updateSystem('MAC')
    keyboard.checkFnLayer(2)
    await assignKeycode(0, 0, 5)
    expect(writes(sdk)).toEqual([{ layer: 2, row: 0, col: 0, keycode: 5 }])
    expect(keyboard.keyboardLayout[0][0].customKeys.mac.fn2.bindKeyValue).toBe(5)
    expect(keyboard.keyboardLayout[0][0].customKeys.win.fn2.bindKeyValue).toBe(4)
  })

  const bindAdvancedKey = (): void => {
    useKeyboardStore().keyboardLayout[0][0].advancedKeys.advancedType = 1
  }
  const nothing = (): void => undefined
  const readRunning = (): void => {
    keyReadProgress.value = { current: 2, total: 6 }
  }
  it.each([
    ['a key with an advanced key', bindAdvancedKey, 0, 5, 'error'],
    ['a knob', nothing, 5, 5, null],
    ['an unread default (-1)', nothing, 0, -1, 'warning'],
    ['the erased value 0xFFFF', nothing, 0, 0xffff, 'warning'],
    ['a key while a layer read runs', readRunning, 0, 5, 'warning'],
  ] as const)('refuses %s and writes nothing', async (_, arrange, col, code, message) => {
    const sdk = setup()
    arrange()
    expect(await assignKeycode(0, col, code)).toBe('refused')
    expect(writes(sdk)).toEqual([])
    if (message) expect(toast[message]).toHaveBeenCalledOnce()
  })

  it('on a failed write says so and shows what the keyboard holds', async () => {
    setup({ failWrite: () => true })
    const keyboard = useKeyboardStore()
    expect(await assignKeycode(0, 0, 5)).toBe('failed')
    expect(toast.error).toHaveBeenCalledOnce()
    expect(keyboard.keyboardLayout[0][0].keyValue).toBe(4)
  })

  it('a palette click only picks the code without a selected key, and assigns it with one', async () => {
    const sdk = setup()
    const keyboard = useKeyboardStore()
    expect(await pickPaletteCode(6)).toBe('picked')
    expect(writes(sdk)).toEqual([])
    keyboard.handleSelectKeyClick('0-3', 'single')
    expect(await pickPaletteCode(6)).toBe('written')
    expect(writes(sdk)).toEqual([{ layer: 0, row: 0, col: 3, keycode: 6 }])
    expect(keyboard.keyboardLayout[0][3].keyValue).toBe(6)
  })
})

describe('the gamepad page\'s right-click', () => {
  it('puts the factory code of the shown layer and OS mode back, and never an unread one', async () => {
    const sdk = setup()
    const keyboard = useKeyboardStore()
    useGlobalStore().updateSystem('MAC')
    keyboard.checkFnLayer(1)
    keyboard.keyboardLayout[0][0].customKeys.mac.fn1.defaultKeycode = 0x5310
    keyboard.keyboardLayout[0][0].customKeys.win.fn1.defaultKeycode = 9
    expect(await restoreKeyDefault(0, 0)).toBe('written')
    expect(await restoreKeyDefault(0, 1)).toBe('refused')
    expect(writes(sdk)).toEqual([{ layer: 1, row: 0, col: 0, keycode: 0x5310 }])
    expect(keyboard.keyboardLayout[0][0].keyValue).toBe(0x5310)
  })
})

describe('combinations', () => {
  it.each([
    ['no trigger key', [], ['Ctrl'], 41, 'combineSelectTriggerFirst'],
    ['no base key', ['0-0'], ['Ctrl'], null, 'combineSelectKeyFirst'],
    ['no modifier', ['0-0'], [], 41, 'combineSelectModifier'],
  ] as const)('refuses with %s', async (_, selected, modifiers, base, message) => {
    const sdk = setup()
    useKeyboardStore().activeKeys = [...selected]
    expect(await applyCombination([...modifiers], base)).toBe(false)
    expect(vi.mocked(toast.error).mock.calls[0][0]).toBe(t(message))
    expect(writes(sdk)).toEqual([])
  })

  it('writes Ctrl+Shift+Esc as 0x1329 on the first selected key and clears the selection', async () => {
    const sdk = setup()
    const keyboard = useKeyboardStore()
    keyboard.activeKeys = ['0-2']
    expect(await applyCombination(['Ctrl', 'Shift'], 41)).toBe(true)
    expect(writes(sdk)).toEqual([{ layer: 0, row: 0, col: 2, keycode: 0x1329 }])
    expect(keyboard.keyboardLayout[0][2].keyValue).toBe(0x1329)
    expect(keyboard.activeKeys).toEqual([])
  })
})

describe('selection', () => {
  it('WASD follows the codes, select all skips empty positions, reverse flips, two-key selection drops the earliest', () => {
    setup()
    const keyboard = useKeyboardStore()
    keyboard.selectWasdKey()
    expect(keyboard.activeKeys).toEqual(['0-0', '0-1', '0-2', '0-3'])
    keyboard.activeKeys = ['0-0']
    keyboard.selectReverseKey()
    expect(keyboard.activeKeys).toEqual(['0-1', '0-2', '0-3', '0-4'])
    keyboard.selectAllKey()
    expect(keyboard.activeKeys).toEqual(['0-0', '0-1', '0-2', '0-3', '0-4'])
    keyboard.cancelSelectKey()
    for (const p of ['0-0', '0-1', '0-2']) keyboard.handleHighLevelKeyClick(p)
    expect(keyboard.activeKeys).toEqual(['0-1', '0-2'])
    keyboard.handleHighLevelKeyClick('0-1')
    expect(keyboard.activeKeys).toEqual(['0-2'])
  })
})

describe('restoring the factory layout', () => {
  // Defaults: win layer 0 = 10 + col, mac layer 0 = 20 + col; column 1's mac layer 1 never read.
  function withDefaults() {
    const keyboard = useKeyboardStore()
    for (const key of keyboard.keyboardLayout[0].slice(0, 6)) {
      for (const l of [0, 1, 2, 3] as const) {
        key.customKeys.win[`fn${l}`].defaultKeycode = l === 0 ? 10 + key.col : 1
        key.customKeys.mac[`fn${l}`].defaultKeycode = l === 0 ? 20 + key.col : 1
      }
    }
    keyboard.keyboardLayout[0][1].customKeys.mac.fn1.defaultKeycode = -1
    keyboard.keyboardLayout[0][2].customKeys.mac.fn1.defaultKeycode = 0xffff
  }
  const modes = (sdk: FakeSdk) => sdk.calls.filter((c) => c.name === 'setSystemType').map((c) => c.args[0])

  it('asks first and writes nothing on Cancel', async () => {
    const sdk = setup()
    withDefaults()
    vi.mocked(confirmDialog).mockResolvedValue(false)
    expect(await restoreFactoryLayout()).toBe(false)
    expect(sdk.calls).toEqual([])
  })

  it('writes the other mode first, then the user\'s, skipping unread defaults, and ends in the user\'s mode', async () => {
    const sdk = setup()
    withDefaults()
    // Only the six keys of row 0 exist in this model's records that were read.
    const report = await useKeyboardStore().restoreDefaultLayout()
    expect(modes(sdk)).toEqual(['MAC', 'WIN'])
    const order = sdk.calls.map((c) => c.name)
    const back = order.lastIndexOf('setSystemType')
    const layer0 = writes(sdk).filter((w: any) => w.layer === 0 && w.row === 0).map((w: any) => w.keycode)
    expect(layer0).toEqual([20, 21, 22, 23, 24, 25, 10, 11, 12, 13, 14, 15])
    expect(order.slice(back + 1).every((n) => n === 'setKeyCode')).toBe(true)
    expect(writes(sdk).some((w: any) => w.keycode === -1 || w.keycode === 0xffff)).toBe(false)
    expect(report).toMatchObject({ failed: 0, skipped: 2, osModeRestored: true, writes: 6 * 8 - 2 })
    expect(useKeyboardStore().keyboardLayout[0][3].keyValue).toBe(13)
    expect(useGlobalStore().system).toBe('WIN')
  })

  it('counts failed writes, still returns to the user\'s mode, and says so', async () => {
    const sdk = setup({ failWrite: (req) => req.col === 4 })
    withDefaults()
    expect(await restoreFactoryLayout()).toBe(false)
    expect(modes(sdk)).toEqual(['MAC', 'WIN'])
    // Column 4 fails on all four layers of both modes.
    expect(vi.mocked(toast.error).mock.calls[0][0]).toBe(t('remapRestoreWritesFailed', { failed: 8, total: 46 }))
  })

  it('writes nothing of the other mode into the user\'s when the first switch fails, and counts it', async () => {
    const sdk = setup()
    withDefaults()
    sdk.handlers.setSystemType = (mode: string) => {
      if (mode === 'MAC') throw 'timeout'
      return { key: mode }
    }
    const report = await useKeyboardStore().restoreDefaultLayout()
    expect(writes(sdk).map((w: any) => w.keycode).filter((c: number) => c >= 20)).toEqual([])
    expect(report.osModeRestored).toBe(true)
    expect(report.failed).toBe(6 * 4 - 2)
  })

  it('reports a keyboard left in the other mode when switching back fails', async () => {
    const sdk = setup()
    withDefaults()
    sdk.handlers.setSystemType = (mode: string) => {
      if (mode === 'WIN') throw 'timeout'
      return { key: mode }
    }
    expect(await restoreFactoryLayout()).toBe(false)
    expect(vi.mocked(toast.error).mock.calls[0][0]).toContain('WIN')
    // The user's own mode is not rewritten while the keyboard may be in the other one.
    expect(writes(sdk).some((w: any) => w.keycode >= 10 && w.keycode < 20)).toBe(false)
  })
})

describe('factory keycodes', () => {
  it('land on the records shown even when a layer read replaced them while the 48 reads ran', async () => {
    const sdk = setup()
    const keyboard = useKeyboardStore()
    let calls = 0
    sdk.handlers.getDefaultKeyLayout = ({ system, fn, row }: { system: number; fn: number; row: number }) => {
      if (++calls === 10) {
        // A layer read ends: fresh records, carrying over what the old ones knew.
        const old = keyboard.keyboardLayout
        keyboard.setLayout(old.map((r, ri) => r.map((k, ci) => makeKeyRecord(ri, ci, k.keyValue, k))))
      }
      return { system, fn, row, keyCodes: Array.from({ length: 21 }, (_, c) => 100 * system + 10 * fn + c) }
    }
    await keyboard.getDefaultKeyLayout()
    expect(calls).toBe(48)
    const key = keyboard.keyboardLayout[0][3]
    expect([key.customKeys.win.fn0.defaultKeycode, key.customKeys.win.fn3.defaultKeycode, key.customKeys.mac.fn1.defaultKeycode]).toEqual([3, 33, 113])
  })
})
