// Lighting of the current area: base block, palette, colour correction, decoration LED table.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'
import type { LedEntry, LightingBaseReply, Rgb } from '@/device/types'

const hex2 = (n: number) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, '0')
export const rgbToHex = (c: Rgb) => `#${hex2(c.R)}${hex2(c.G)}${hex2(c.B)}`
export function hexToRgb(text: string): Rgb {
  let h = text.replace('#', '')
  if (h.length === 3) h = h.split('').map((d) => d + d).join('')
  const n = Number.parseInt(h, 16)
  return { R: (n >> 16) & 255, G: (n >> 8) & 255, B: n & 255 }
}

// Animation loops of the lighting pages register a stop function here; leaving a route stops them.
const animationStops = new Set<() => void>()
export function registerLightingAnimation(stop: () => void): () => void {
  animationStops.add(stop)
  return () => animationStops.delete(stop)
}
export function stopLightingAnimations(): void {
  for (const stop of [...animationStops]) {
    try {
      stop()
    } catch (e) {
      console.error(e)
    }
  }
  animationStops.clear()
}

export const useLightingStore = defineStore('lighting', {
  state: () => ({
    area: 'Keyboard',
    base: 'Base',
    palette: 'Palette',
    colorCorrection: 'ColorCorrection',
    light: {
      open: false,
      mode: 0,
      staticColors: Array.from({ length: 6 }, () => '#fff') as string[],
      selectStaticColor: 0,
      luminance: 50,
      speed: 1,
      direction: false,
    },
    upOpen: false,
    downOpen: false,
    lamp: 'SingleLighting',
    saturation: { R: 255, G: 255, B: 255 } as Rgb,
    colorPickerPanel: { R: 255, G: 255, B: 255 } as Rgb,
    lightingAreaIndex: 0,
    lightingDecorate: [] as LedEntry[][],
    contextMenuVisible: false,
  }),
  getters: {
    getCurrentLightingLamp: (state) => state.lamp,
    getCurrentLightingStatus: (state) => {
      if (state.lamp === 'DoubleLighting') {
        if (state.upOpen && state.downOpen) return 'Open'
        if (state.upOpen) return 'OpenUp'
        if (state.downOpen) return 'OpenDown'
        return 'Close'
      }
      return state.light.open ? 'Open' : 'Close'
    },
  },
  actions: {
    async getLightingBase(lamp = 'SingleLighting') {
      this.lamp = this.area === 'Keyboard' ? lamp : 'SingleLighting'
      const reply = await useSdk().getLightingBase({ area: this.area, config: this.base }, this.lamp)
      if (reply && 'error' in reply) {
        console.error('API调用失败:', reply.error)
        return reply
      }
      this.updateLightingBaseData(reply)
      return reply
    },
    updateLightingBaseData(record: LightingBaseReply) {
      this.light.open = record.open === 'Open'
      this.light.mode = record.mode
      this.light.luminance = record.luminance
      this.light.speed = record.speed
      this.light.selectStaticColor = record.selectStaticColor
      this.light.direction = record.direction === 'Forward'
      this.upOpen = record.open === 'Open' || record.open === 'OpenUp'
      this.downOpen = record.open === 'Open' || record.open === 'OpenDown'
    },
    async getLightingPalette() {
      const reply = await useSdk().getLightingPalette({ area: this.area, config: this.palette })
      this.light.staticColors = (reply.staticColors ?? []).map(rgbToHex)
      return reply
    },
    setLightingPalette() {
      return useSdk().setLightingPalette({
        area: this.area,
        config: this.palette,
        data: { staticColors: this.light.staticColors.map(hexToRgb) },
      })
    },
    async getLightingColorCorrection() {
      const reply = await useSdk().getLightingColorCorrection({ area: this.area, config: this.colorCorrection })
      this.saturation = { R: reply.R, G: reply.G, B: reply.B }
      return reply
    },
    updateArea(area: string) {
      this.area = area
    },
    updateLightingAreaIndex(index: number) {
      this.lightingAreaIndex = index
    },
    setLamp(lamp: string) {
      this.lamp = lamp
    },
  },
})
