// Gamepad mode.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'

export const useHandleStore = defineStore('handle', {
  state: () => ({
    xboxSupported: false,
    normalSupported: false,
    handleEnabled: false,
    mode: 0,
    xVid: 0,
    xPid: 0,
    nVid: 0,
    nPid: 0,
  }),
  actions: {
    async getKeyboardMode() {
      const reply = await useSdk().getKeyboardMode()
      this.$patch({
        xboxSupported: !!reply.xboxSupported,
        normalSupported: !!reply.normalSupported,
        handleEnabled: !!reply.handleEnabled,
        mode: reply.mode,
        xVid: reply.xVid,
        xPid: reply.xPid,
        nVid: reply.nVid,
        nPid: reply.nPid,
      })
      return reply
    },
    openHandleMode(type: 1 | 2) {
      return useSdk().openHandleMode(type)
    },
    closeHandleMode() {
      return useSdk().closeHandleMode()
    },
  },
})
