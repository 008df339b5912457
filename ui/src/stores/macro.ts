// Every macro the keyboard stores.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { MacroEntry } from '@/device/types'

export const useMacroStore = defineStore('macro', {
  state: () => ({
    macroData: [] as MacroEntry[],
    currentMacroNum: 0,
  }),
  actions: {
    async getMacroAllData(macroCount?: number) {
      const reply = await useSdk().getMacroAllData(macroCount)
      this.macroData = reply.macroData ?? []
      this.currentMacroNum = reply.currentMacroNum ?? 0
      return reply
    },
  },
})
