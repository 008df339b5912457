import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import ElementPlus from 'element-plus'
import { createFakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { changeLocale, i18n, t } from '@/i18n'
import { loadPageStorage, memoryBackend, setStorageBackend } from '@/platform/pageStorage'
import UpdatePage from '@/pages/update/index.vue'
import { useDeviceStore } from '@/stores/device'
import { useThreeModeStore } from '@/stores/threeMode'

vi.mock('@/platform/backups', () => ({
  saveBackup: vi.fn(),
  listBackups: vi.fn(async () => []),
  readBackup: vi.fn(),
  removeBackup: vi.fn(),
}))

beforeEach(async () => {
  setStorageBackend(memoryBackend())
  await loadPageStorage()
  changeLocale('en_US')
})

// The page for a keyboard described by `facts`; resolves with the wrapper and the sdk's calls.
async function mountPage(facts: { runModeVersion?: number; three?: boolean; mode?: number }) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const sdk = createFakeSdk({
    getLightingSleepTime: () => 10,
    getRateOfReturnList: () => ({ total: 2, list: ['R1KHz', 'R500Hz'] }),
    getRateOfReturn: () => ({ key: 'R500Hz', value: 4 }),
    getThreeModeSleepTime: () => ({ shallowSleepTime: 5, deepSleepTime: 30 }),
  })
  setSdk(sdk)
  const device = useDeviceStore()
  device.version = { mainVersion: 1, subVersion: 2, hardwareVersion: 0, softwareVersion: 0 }
  device.info = { type: 1, subType: facts.three ? 1 : 0, boardId: 1, appVersion: '1-2-8-0', pcbVersion: '', runModeVersion: facts.runModeVersion ?? 0, sn: '', timestamp: '' }
  device.isthreeDevice = !!facts.three
  if (facts.three) useThreeModeStore().threeModeInfo = { mode: facts.mode ?? 0, charge: 0, battery: 80 }
  const wrapper = mount(UpdatePage, { global: { plugins: [pinia, ElementPlus, i18n] }, attachTo: document.body })
  await flushPromises()
  return { wrapper, sdk }
}

describe('update page', () => {
  it.each([
    { case: 'a wired keyboard', facts: {}, header: 'Current Version：v1.2.8.0', steps: true, note: false, reads: ['getLightingSleepTime', 'getRateOfReturnList', 'getRateOfReturn'] },
    { case: 'a keyboard in its boot loader', facts: { runModeVersion: 255 }, header: 'Boot Mode', steps: true, note: false, reads: [] },
    { case: 'a tri-mode keyboard by cable', facts: { three: true, mode: 0 }, header: 'Current Version：v1.2.8.0', steps: true, note: false, reads: ['getLightingSleepTime', 'getRateOfReturnList', 'getRateOfReturn', 'getThreeModeSleepTime'] },
    { case: 'a tri-mode keyboard over 2.4G', facts: { three: true, mode: 1 }, header: null, steps: false, note: true, reads: ['getLightingSleepTime', 'getRateOfReturnList', 'getRateOfReturn', 'getThreeModeSleepTime'] },
  ])('$case: header, steps, 2.4G note and the settings it reads', async ({ facts, header, steps, note, reads }) => {
    const { wrapper, sdk } = await mountPage(facts)
    const headerText = wrapper.find('[data-test=update-header]')
    expect(headerText.exists() ? headerText.find('.version').text() : null).toBe(header)
    expect(wrapper.find('[data-test=update-step2]').exists()).toBe(steps)
    expect(wrapper.find('[data-test=update-24g-note]').exists()).toBe(note)
    if (note) expect(wrapper.find('[data-test=update-24g-note]').text()).toBe(t('wireless24GNote'))
    expect(sdk.names()).toEqual(reads)
    // Nothing chosen yet: Start cannot be pressed.
    if (steps) expect(wrapper.find('[data-test=update-start]').attributes('disabled')).toBeDefined()
    wrapper.unmount()
  })

  it('a boot loader keeps the factory reset and the settings away', async () => {
    const { wrapper } = await mountPage({ runModeVersion: 255 })
    expect(wrapper.find('[data-test=update-restore-factory]').attributes('disabled')).toBeDefined()
    expect(wrapper.find('[data-test=update-settings]').exists()).toBe(false)
    wrapper.unmount()
  })
})
