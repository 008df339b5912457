// Haptic feedback: whether the keyboard's own haptic feedback is on.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'

export const useTouchStore = defineStore('touch', {
  state: () => ({
    isLocalHapticSwitch: false,
  }),
  actions: {
    async getHapticRuntimeStatus() {
      try {
        const reply = await useSdk().getHapticRuntimeStatus()
        this.isLocalHapticSwitch = Array.isArray(reply?.status) && reply.status[0] === 0
        return reply
      } catch (e) {
        console.error('获取触感状态失败:', e)
        throw e
      }
    },
    async setLocalHapticSwitch() {
      try {
        const reply = await useSdk().setLocalHapticSwitch()
        this.isLocalHapticSwitch = !!reply.localHapticOn
        return reply
      } catch (e) {
        console.error('设置触感开关失败:', e)
        throw e
      }
    },
  },
})
