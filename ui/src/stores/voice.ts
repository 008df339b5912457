// Key sounds: the keyboard's voice parameters, stored voices and key mappings.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { VoiceParams } from '@/device/types'

export const useVoiceStore = defineStore('voice', {
  state: () => ({
    voiceParams: {
      trumpetCount: 0,
      samplingDepth: 0,
      samplingRate: 0,
      maxKeyCount: 0,
      currentKeyVoiceCount: 0,
      maxVoiceIndex: 0,
      playDepth: 0,
    } as VoiceParams,
    trumpetList: { row1: 0, col1: 0, row2: 0, col2: 0 },
    voiceList: [] as { number: number; size: number; fileName: string; sampleRate: number; bitDepth: number; channels: number }[],
    keyVoiceMappings: [] as { keyCode: number; voiceNumber: number; volume: number }[],
    isUpdating: false,
    isReading: false,
    isPlaying: false,
    currentVoiceNumber: null as number | null,
    currentVolume: 80,
  }),
  actions: {
    async getVoiceParams() {
      this.voiceParams = await useSdk().getVoiceParams()
      return this.voiceParams
    },
    async getTrumpetListAndPosition() {
      this.trumpetList = await useSdk().getTrumpetListAndPosition()
      return this.trumpetList
    },
  },
})
