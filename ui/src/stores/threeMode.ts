// Wireless connection, battery and sleep times of three-mode keyboards.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { ThreeModeInfo } from '@/device/types'

export const useThreeModeStore = defineStore('threeMode', {
  state: () => ({
    threeModeInfo: null as ThreeModeInfo | null,
    shallowSleepTime: -1,
    deepSleepTime: -1,
  }),
  actions: {
    async getThreeModeBasicInfo() {
      try {
        this.threeModeInfo = await useSdk().getThreeModeBasicInfo()
        return this.threeModeInfo
      } catch (e) {
        console.error('获取三模基本信息失败:', e)
        throw e
      }
    },
    async setThreeModeSleepTime(shallow: number, deep: number) {
      try {
        const reply = await useSdk().setThreeModeSleepTime(shallow, deep)
        this.shallowSleepTime = reply.shallowSleepTime
        this.deepSleepTime = reply.deepSleepTime
        return reply
      } catch (e) {
        console.error('设置三模睡眠时间失败:', e)
        throw e
      }
    },
    async getThreeModeSleepTime() {
      try {
        const reply = await useSdk().getThreeModeSleepTime()
        this.shallowSleepTime = reply.shallowSleepTime
        this.deepSleepTime = reply.deepSleepTime
        return reply
      } catch (e) {
        console.error('获取三模睡眠时间失败:', e)
        throw e
      }
    },
  },
})
