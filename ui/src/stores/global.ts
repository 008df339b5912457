// Keyboard-wide settings: OS mode, profiles, RT precision, lighting capabilities, macro capacity.
// Writing the OS mode re-reads the keyboard model: that is session/system's setSystem.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { LightingAreaRecord } from '@/device/types'
import { t } from '@/i18n'

export const useGlobalStore = defineStore('global', {
  state: () => ({
    // Branding switches: all off in this product.
    showHeader: false,
    showFooter: false,
    showActivity: false,
    showLumvare: false,
    showVedio: false,
    brandName: '',
    system: 'WIN' as 'WIN' | 'MAC',
    configList: [] as string[],
    currentConfig: null as string | null,
    // The profile names as stored on the keyboard, '' for a profile without one (a rename changes
    // them here); configNames below gives the names to show.
    storedConfigNames: [] as string[],
    isNoConfigRename: true,
    rtPrecision: 1,
    lightingSleepTime: 0,
    islightingArea: false,
    lightingAreaTotal: null as number | null,
    lightingArea: [] as LightingAreaRecord[],
    isDoubleLighting: false,
    specialLighting: 1,
    lightingLinkState: false,
    macroCount: 16,
    macroNumber: 960,
    spaceIndex: { row: 0, col: 0 },
    firmwares: [] as unknown[],
    shakeOptimizationEnabled: false,
  }),
  getters: {
    // Display names, index 0 for Config1: an unnamed profile is called after its number in the
    // current language, so the name follows a change of language.
    configNames(state): string[] {
      return state.storedConfigNames.map((name, i) => name || `${t('configDefault')}${i + 1}`)
    },
  },
  actions: {
    restoreFactory() {
      return useSdk().GFSRestore('All')
    },
    async getMacroSpaceInfo() {
      const info = await useSdk().getMacroSpaceInfo()
      this.macroCount = info.macroCount
      this.macroNumber = info.macroNumber
      return info
    },
    async getSystem() {
      const reply = await useSdk().getSystemType()
      this.system = reply.key as 'WIN' | 'MAC'
      return reply
    },
    async getConfigList() {
      const reply = await useSdk().getConfigList()
      this.configList = [...(reply.list ?? [])]
      return reply
    },
    getConfigName(index: number) {
      return useSdk().getConfigName(index)
    },
    setConfigName(index: number, name: string) {
      return useSdk().setConfigName(index, name)
    },
    async getCurrentConfig() {
      const reply = await useSdk().getConfig()
      this.currentConfig = reply.key
      return reply
    },
    setConfig() {
      return useSdk().setConfig(this.currentConfig ?? 'Config1')
    },
    updateCurrentConfig(slot: string) {
      this.currentConfig = slot
    },
    updateSystem(os: 'WIN' | 'MAC') {
      this.system = os
    },
    async getRtPrecision() {
      const reply = await useSdk().getRtPrecision()
      this.rtPrecision = Number(reply.min)
      return this.rtPrecision
    },
    async getLightingSleepTime() {
      this.lightingSleepTime = await useSdk().getLightingSleepTime()
      return this.lightingSleepTime
    },
    setLightingSleepTime(minutes: number) {
      return useSdk().setLightingSleepTime(minutes)
    },
    async getLightingArea() {
      const reply = await useSdk().getLightingArea()
      this.islightingArea = true
      this.lightingAreaTotal = reply.total
      this.lightingArea = [...(reply.areas ?? [])]
      return reply
    },
    async getDoubleLighting() {
      const reply = await useSdk().getDoubleLighting()
      this.isDoubleLighting = reply.doubleLighting !== 0
      return reply.doubleLighting
    },
    async getSpecialLighting() {
      const reply = await useSdk().getSpecialLighting()
      this.specialLighting = reply.specialLighting
      return reply.specialLighting
    },
    async getRateOfReturnList() {
      const reply = await useSdk().getRateOfReturnList()
      return (reply.list ?? []).map((key, value) => ({ label: key.replace(/^R/, ''), value, key }))
    },
    async getRateOfReturn() {
      return (await useSdk().getRateOfReturn()).value
    },
    // The current rate by name ("R1KHz"): the value is the rate's code, not its place in the
    // keyboard's list, which starts lower on keyboards without the fastest rates.
    async getRateOfReturnKey() {
      return (await useSdk().getRateOfReturn()).key
    },
    setRateOfReturn(name: string) {
      return useSdk().setRateOfReturn(name)
    },
    async getShakeOptimizationSwitch() {
      const reply = await useSdk().getShakeOptimizationSwitch()
      this.shakeOptimizationEnabled = !!reply.enabled
      return reply
    },
    async setShakeOptimizationSwitch(on: boolean) {
      const reply = await useSdk().setShakeOptimizationSwitch(on ? 1 : 0)
      this.shakeOptimizationEnabled = !!reply.enabled
      return reply
    },
  },
})
