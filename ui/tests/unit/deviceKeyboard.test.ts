import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { changeLocale, i18n } from '@/i18n'
import { emptyLayout, makeKeyRecord } from '@/model/keys'
import { bus } from '@/platform/bus'
import { createFakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { useDeviceStore } from '@/stores/device'
import { useKeyboardStore } from '@/stores/keyboard'
import DeviceKeyboard from '@/components/keyboard/DeviceKeyboard.vue'
import { assignKeycode } from '@/session/remap'

vi.mock('@/session/remap', async (orig) => ({ ...(await orig<object>()), assignKeycode: vi.fn(async () => 'written') }))

// Row 0: A, an ISO Enter holding Enter, a knob; column 0 differs from its factory code on layer 0
// and has an MT advanced key.
function arrange() {
  const keyboard = useKeyboardStore()
  const layout = emptyLayout()
  ;[4, 40, 0x20e2].forEach((code, col) => (layout[0][col] = makeKeyRecord(0, col, code)))
  layout[0][0].customKeys.win.fn0.defaultKeycode = 5
  layout[0][1].customKeys.win.fn0.defaultKeycode = 40
  layout[0][0].advancedKeys.advancedType = 3
  keyboard.setLayout(layout)
  const ratios = [1, 11, 12]
  keyboard.setKeyLayoutStyle(
    Array.from({ length: 6 }, (_, r) =>
      Array.from({ length: 21 }, (_, c) => ({ row: 0, col: c * 2, ratio: r === 0 ? ratios[c] ?? 0 : 0, type: 0 })),
    ),
  )
  useDeviceStore().version = { mainVersion: 1, subVersion: 0, hardwareVersion: 6, softwareVersion: 0 }
  return keyboard
}

const view = (page: string) => mount(DeviceKeyboard, { props: { page }, global: { plugins: [ElementPlus, i18n] } })

beforeEach(() => {
  setActivePinia(createPinia())
  setSdk(createFakeSdk())
  changeLocale('en_US')
  vi.mocked(assignKeycode).mockClear()
})

describe('keyboard view', () => {
  it('draws one key per position with a width, the ISO Enter in two outlines and the knob round', () => {
    arrange()
    const w = view('customKey')
    expect(w.findAll('[data-key]').map((k) => k.attributes('data-key'))).toEqual(['0-0', '0-1', '0-2'])
    expect(w.findAll('[data-key="0-1"] .outline')).toHaveLength(2)
    expect(w.get('[data-key="0-2"]').attributes('data-type')).toBe('knob')
    expect(w.get('[data-key="0-2"] [data-glyph]').attributes('data-glyph')).toBe('mute')
    // A basic key has neither a translated tooltip nor a description: its name.
    expect(w.get('[data-key="0-0"]').attributes('title')).toBe('A')
    expect(w.get('[data-key="0-2"]').attributes('title')).toBe(i18n.global.t('keyTip_8418'))
  })

  it.each([
    ['customKey', true, 'MT'],
    ['highLevelKey', false, 'MT'],
    ['performance', false, ''],
  ])('on %s: corner mark %s, advanced-key tag "%s"', (page, mark, tag) => {
    arrange()
    const w = view(page)
    expect(w.find('[data-key="0-0"] [data-test=key-changed]').exists()).toBe(mark)
    expect(w.find('[data-key="0-1"] [data-test=key-changed]').exists()).toBe(false)
    expect(w.find('[data-key="0-0"] [data-test=key-tag]').exists() ? w.get('[data-key="0-0"] [data-test=key-tag]').text() : '').toBe(tag)
  })

  it('selects one key on the remap page, several on the performance page, never the knob', async () => {
    const keyboard = arrange()
    const clicks: unknown[] = []
    bus.on('key-click', (p) => clicks.push(p))
    const remap = view('customKey')
    await remap.get('[data-key="0-0"]').trigger('click')
    await remap.get('[data-key="0-1"]').trigger('click')
    await remap.get('[data-key="0-2"]').trigger('click')
    expect(keyboard.activeKeys).toEqual(['0-1'])
    expect(remap.get('[data-key="0-1"]').classes()).toContain('selected')
    remap.unmount()
    const perf = view('performance')
    await perf.get('[data-key="0-0"]').trigger('click')
    await perf.get('[data-key="0-2"]').trigger('keydown', { key: 'Enter' })
    expect(keyboard.activeKeys).toEqual(['0-1', '0-0'])
    await perf.get('[data-key="0-1"]').trigger('keydown', { key: 'Enter' })
    expect(keyboard.activeKeys).toEqual(['0-0'])
    expect(clicks).toEqual([{ row: 0, col: 0 }, { row: 0, col: 1 }, { row: 0, col: 0 }, { row: 0, col: 1 }])
  })

  it('takes drops only on the pages that remap, with the code in hand', async () => {
    const keyboard = arrange()
    keyboard.updateSelectKeycode(6)
    for (const [page, takes] of [['customKey', true], ['highLevelKey', false], ['macro', true]] as const) {
      vi.mocked(assignKeycode).mockClear()
      const w = view(page)
      await w.get('[data-key="0-1"]').trigger('drop')
      await flushPromises()
      expect(vi.mocked(assignKeycode).mock.calls).toEqual(takes ? [[0, 1, 6]] : [])
      w.unmount()
    }
  })

  it('labels the layer buttons and shows the remap buttons only where they belong', () => {
    arrange()
    const remap = view('customKey')
    expect(remap.findAll('[data-layer-button]').map((b) => b.text())).toEqual(['Main Layer', 'Fn1Layer', 'Fn2Layer', 'Fn3Layer'])
    expect(remap.findAll('[data-os-button]').map((b) => b.text())).toEqual(['WIN', 'MAC'])
    expect(remap.find('[data-test=restore-layout]').exists()).toBe(true)
    const macro = view('macro')
    expect(macro.findAll('[data-layer-button]')).toHaveLength(4)
    expect(macro.find('[data-os-button]').exists()).toBe(false)
    expect(view('performance').findAll('[data-select]')).toHaveLength(4)
  })
})
