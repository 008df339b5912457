import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia, type Pinia } from 'pinia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import WirelessStatus from '@/components/WirelessStatus.vue'
import { i18n } from '@/i18n'
import { useDeviceStore } from '@/stores/device'
import { useThreeModeStore } from '@/stores/threeMode'

let pinia: Pinia
let wrapper: VueWrapper | null = null
const setLocale = (code: string) => {
  ;(i18n.global.locale as unknown as { value: string }).value = code
}

beforeEach(() => {
  pinia = createPinia()
  setActivePinia(pinia)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  setLocale('tr-TR')
})

function shown(info: { mode: number; charge: number; battery: number }) {
  useDeviceStore().isthreeDevice = true
  useThreeModeStore().threeModeInfo = info
  wrapper = mount(WirelessStatus, { global: { plugins: [pinia, i18n] } })
  return () => [wrapper!.get('[data-test=wireless-mode]').text(), wrapper!.get('[data-test=wireless-battery]').text()]
}

describe('wireless status in the header', () => {
  it.each([
    ['zh_CN', { mode: 1, charge: 1, battery: 95 }, ['2.4G', '95% 充电中']],
    ['zh_CN', { mode: 3, charge: 0, battery: 40 }, ['蓝牙2', '40%']],
    ['en_US', { mode: 2, charge: 1, battery: 95 }, ['Bluetooth 1', '95% Charging']],
    ['tr-TR', { mode: 4, charge: 1, battery: 7 }, ['Bluetooth 3', '%7 Şarj oluyor']],
    ['ja_JP', { mode: 3, charge: 1, battery: 50 }, ['Bluetooth 2', '50% 充電中']],
    ['ko-KR', { mode: 2, charge: 1, battery: 81 }, ['블루투스 1', '81% 충전 중']],
    ['en_US', { mode: 7, charge: 0, battery: 11 }, ['USB', '11%']],
  ])('in %s shows %o as %o', (code, info, texts) => {
    setLocale(code)
    expect(shown(info)()).toEqual(texts)
  })

  it('follows a change of language without a new read', async () => {
    setLocale('zh_CN')
    const texts = shown({ mode: 2, charge: 1, battery: 60 })
    expect(texts()).toEqual(['蓝牙1', '60% 充电中'])
    setLocale('en_US')
    await flushPromises()
    expect(texts()).toEqual(['Bluetooth 1', '60% Charging'])
  })
})
