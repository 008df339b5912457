// The keyboard's screen information.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'

export const useDisplayerStore = defineStore('displayer', {
  state: () => ({
    displayerInfo: { hasDisplay: false, displayerType: 0, gifNum: 0 },
  }),
  actions: {
    // A failed read leaves the stored information as it was.
    async getDisplayerInfo() {
      const info = await useSdk().getDisplayerInfo()
      this.displayerInfo = { hasDisplay: !!info.hasDisplay, displayerType: info.displayerType, gifNum: info.gifNum }
      return info
    },
    setDisplayerBoot(slot: 0 | 1) {
      return useSdk().setDisplayerBoot(slot)
    },
  },
})
