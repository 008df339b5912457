// The keyboard's screen information, and the core's handles on an animation opened for the screen.
// The GIF crosses the bridge once (openScreenGif); everything after names it by its handle, so the
// frames are decoded, cropped and converted where the transfer runs.
import { defineStore } from 'pinia'
import { useSdk } from '@/device/sdk'

export interface ScreenGif {
  handle: string
  gifWidth: number
  gifHeight: number
  frameCount: number
  delaysMs: number[]
  screen: { width: number; height: number }
  maxFrames: number
  // The first frame as PNG (Base64), so that the preview needs no second call.
  firstPng: string
}

export interface ScreenGifFrame {
  index: number
  width: number
  height: number
  png: string
}

// A crop box's top left corner in GIF pixels; the box is always the screen's size.
export interface CropBox {
  index: number
  left: number
  top: number
}

// Which frames, cut how: frames with a box are cut there; the others are cut around their centre
// when centreAll, else stretched to the screen.
export interface FrameSelection {
  first: number
  count: number
  crops?: CropBox[]
  centreAll?: boolean
}

export interface ParseProgress {
  step: 'parseGif'
  current: number
  total: number
  percentage: number
}

export interface SendProgress {
  step: string
  // The frame being written (0-based), where the step names one.
  index?: number
  percentage: number
  framesDone: number
  framesTotal: number
}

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
    // `data`: the file's bytes; the bridge carries them raw where it can (browser mode), as Base64
    // otherwise.
    openScreenGif(
      data: Uint8Array | string,
      displayerType: number,
      gifNum: number,
      onProgress?: (p: ParseProgress) => void,
    ): Promise<ScreenGif> {
      return useSdk().openScreenGif({ data, displayerType, gifNum }, (p: unknown) => onProgress?.(p as ParseProgress))
    },
    // One small JPEG (Base64) per frame, for the timelines, once every frame is decoded (the open
    // answers with the first one); meanwhile the decoding's progress.
    async getScreenGifThumbs(handle: string, onProgress?: (p: ParseProgress) => void): Promise<string[]> {
      const reply = await useSdk().getScreenGifThumbs({ handle }, (p: unknown) => onProgress?.(p as ParseProgress))
      return reply.thumbs
    },
    getScreenGifFrame(handle: string, index: number): Promise<ScreenGifFrame> {
      return useSdk().getScreenGifFrame({ handle, index })
    },
    previewScreenGif(
      handle: string,
      selection: FrameSelection,
    ): Promise<{ frames: { index: number; delayMs: number; jpeg: string }[] }> {
      return useSdk().previewScreenGif({ handle, ...selection })
    },
    sendScreenGif(
      handle: string,
      slot: number,
      selection: FrameSelection,
      onProgress?: (p: SendProgress) => void,
    ): Promise<{ frames: number }> {
      return useSdk().sendScreenGif({ handle, slot, ...selection }, (p: unknown) => onProgress?.(p as SendProgress))
    },
    cancelScreenGif(handle: string): Promise<unknown> {
      return useSdk().cancelScreenGif({ handle })
    },
    closeScreenGif(handle: string): Promise<unknown> {
      return useSdk().closeScreenGif({ handle })
    },
  },
})
