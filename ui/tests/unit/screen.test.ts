import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import { createMemoryHistory, createRouter, RouterView } from 'vue-router'
import ScreenPage from '@/pages/screen/index.vue'
import { createFakeSdk, type FakeSdk } from '@/device/fakeSdk'
import { setSdk } from '@/device/sdk'
import { changeLocale, i18n, t } from '@/i18n'
import { confirmDialog, toast } from '@/platform/feedback'
import { loadPageStorage, memoryBackend, setStorageBackend } from '@/platform/pageStorage'
import { createScreenEditor } from '@/session/screen'
import {
  centredBox,
  clampBox,
  frameLimit,
  framesToSend,
  isGifFile,
  screenFailureText,
  screenSizeOf,
  secondsLeft,
} from '@/session/screenModel'
import { useConfigStore } from '@/stores/config'
import { useDisplayerStore, type SendProgress } from '@/stores/displayer'

vi.mock('@/platform/feedback', () => ({
  toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() },
  confirmDialog: vi.fn(async () => false),
  showLoading: vi.fn(() => ({ close: vi.fn(), setText: vi.fn() })),
}))

const GIF = new Uint8Array([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 2, 3])
const gifFile = (name = 'anim.gif') => ({ name, bytes: GIF })

beforeEach(async () => {
  setStorageBackend(memoryBackend())
  await loadPageStorage()
  changeLocale('en_US')
  setActivePinia(createPinia())
  vi.mocked(toast.success).mockClear()
  vi.mocked(toast.error).mockClear()
  vi.mocked(toast.warning).mockClear()
  vi.mocked(confirmDialog).mockReset()
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
})
afterEach(() => {
  setSdk(null)
  vi.restoreAllMocks()
})

describe('screen models', () => {
  it.each([
    [0, 1, 75], [0, 2, 37], [1, 1, 128], [1, 2, 64], [2, 1, 58], [2, 2, 29],
    [3, 1, 20], [0, 3, 20], [1, 0, 20],
  ])('model %i with %i slot(s) takes %i frames', (type, slots, limit) => {
    expect(frameLimit(type, slots)).toBe(limit)
  })

  it('knows the size of models 0 to 2 only', () => {
    expect([0, 1, 2, 3, -1].map(screenSizeOf)).toEqual([
      { width: 320, height: 172 }, { width: 240, height: 135 }, { width: 296, height: 240 }, null, null,
    ])
  })

  it.each([
    ['frame 70 of 100 on model 0', 100, 69, 75, { first: 69, count: 31 }],
    ['frame 1 of 100 on model 0', 100, 0, 75, { first: 0, count: 75 }],
    ['the last frame', 10, 9, 75, { first: 9, count: 1 }],
    ['past the last frame', 10, 10, 75, { first: 10, count: 0 }],
    ['no frames', 0, 0, 75, { first: 0, count: 0 }],
  ])('frames to send from %s', (_, count, start, limit, expected) => {
    expect(framesToSend(count, start, limit)).toEqual(expected)
  })

  it.each([
    ['inside', 10, 20, { left: 10, top: 20 }],
    ['left of and above the picture', -5, -1, { left: 0, top: 0 }],
    ['beyond the right and bottom edges', 500, 500, { left: 160, top: 165 }],
    ['between pixels', 10.6, 3.4, { left: 11, top: 3 }],
    ['not a number', Number.NaN, 7, { left: 0, top: 7 }],
  ])('a box %s stays inside a 400x300 picture', (_, left, top, expected) => {
    expect(clampBox(left, top, { width: 400, height: 300 }, { width: 240, height: 135 })).toEqual(expected)
  })

  it('centres the box in the picture', () => {
    expect(centredBox({ width: 400, height: 300 }, { width: 240, height: 135 })).toEqual({ left: 80, top: 82 })
    expect(centredBox({ width: 320, height: 172 }, { width: 320, height: 172 })).toEqual({ left: 0, top: 0 })
  })

  it.each([
    [10000, 0.5, 10],
    [2000, 0.25, 6],
    [5000, 1, 0],
    [5000, 0, null],
    [0, 0.5, null],
  ])('after %i ms with %f done, %s seconds are left', (elapsed, done, left) => {
    expect(secondsLeft(elapsed, done)).toBe(left)
  })

  it('takes a file as a GIF by its name or its signature', () => {
    expect(isGifFile('a.GIF', new Uint8Array())).toBe(true)
    expect(isGifFile('a.bin', GIF)).toBe(true)
    expect(isGifFile('a.png', new Uint8Array([0x89, 0x50, 0x4e, 0x47]))).toBe(false)
  })
})

describe('texts of the core refusals', () => {
  const resolution = 'GIF resolution does not meet requirements. Width should be 320px, height should be 172px. Current resolution: 319×172'

  it.each(['en_US', 'zh_CN', 'tr-TR'])('the resolution refusal in %s names both sizes', (code) => {
    changeLocale(code)
    const text = screenFailureText(new Error(resolution))
    expect(text).toBe(t('screenGifResolutionError', { width: 320, height: 172, currentWidth: 319, currentHeight: 172 }))
    expect(text).toContain('319')
  })

  it.each([
    ['No valid GIF frames detected', () => t('screenNoValidGifFrames')],
    ['Failed to parse GIF: the file is larger than 32 MB', () => `${t('screenParseGifFailed')}: the file is larger than 32 MB`],
    ['timeout', () => t('deviceTimeout')],
    ['Cancelled', () => 'Cancelled'],
  ])('%s', (core, expected) => {
    changeLocale('ja_JP')
    expect(screenFailureText(core)).toBe(expected())
  })
})

interface Deferred<T> {
  promise: Promise<T>
  resolve(value: T): void
  reject(reason: unknown): void
}
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void
  let reject!: (r: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

// A keyboard with a screen of `type` and `slots`, whose core opens GIFs of `frames` frames at
// gifWidth x gifHeight; every send waits on `sending` and reports through `progress`.
function screenFake({ type = 0, slots = 1, frames = 100, gifWidth = 400, gifHeight = 300 } = {}) {
  let opened = 0
  const state = {
    sending: deferred<{ frames: number }>(),
    progress: null as ((p: SendProgress) => void) | null,
  }
  const sdk: FakeSdk = createFakeSdk({
    openScreenGif: (_args: unknown, onProgress: (p: unknown) => void) => {
      onProgress({ step: 'parseGif', current: 1, total: 2, percentage: 50 })
      opened += 1
      return {
        handle: `h${opened}`, gifWidth, gifHeight, frameCount: frames, delaysMs: Array(frames).fill(40),
        screen: screenSizeOf(type) ?? { width: 0, height: 0 }, maxFrames: frameLimit(type, slots),
        firstPng: `first${opened}`,
      }
    },
    getScreenGifThumbs: ({ handle }: { handle: string }) => ({ thumbs: Array.from({ length: frames }, (_, i) => `${handle}thumb${i}`) }),
    getScreenGifFrame: ({ index }: { index: number }) => ({ index, width: gifWidth, height: gifHeight, png: `png${index}` }),
    previewScreenGif: ({ first, count }: { first: number; count: number }) => ({
      frames: Array.from({ length: count }, (_, i) => ({ index: first + i, delayMs: 40, jpeg: `cut${first + i}` })),
    }),
    sendScreenGif: (_args: unknown, onProgress: (p: SendProgress) => void) => {
      state.progress = onProgress
      return state.sending.promise
    },
    cancelScreenGif: () => {
      state.sending.reject(new Error('Cancelled'))
      return null
    },
    closeScreenGif: () => null,
    setDisplayerBoot: () => Array(64).fill(0),
  })
  setSdk(sdk)
  useDisplayerStore().displayerInfo = { hasDisplay: true, displayerType: type, gifNum: slots }
  return { sdk, state }
}

const argsOf = (sdk: FakeSdk, name: string) => sdk.calls.filter((c) => c.name === name).map((c) => c.args[0])

describe('the screen editor: choosing a GIF', () => {
  it('opens the GIF once in the core and shows its first frame', async () => {
    const { sdk } = screenFake({ type: 1, slots: 2 })
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    // The file's own bytes: the bridge sends them raw (browser mode) rather than as Base64 text.
    expect(argsOf(sdk, 'openScreenGif')).toEqual([{ data: gifFile().bytes, displayerType: 1, gifNum: 2 }])
    // The first frame came with the answer: no second call before the preview.
    expect(argsOf(sdk, 'getScreenGifFrame')).toEqual([])
    expect(editor.state.gif?.frameCount).toBe(100)
    expect(editor.state.previewSrc).toBe('data:image/png;base64,first1')
    expect(editor.state.fileName).toBe('anim.gif')
    expect(editor.state.isLoading).toBe(false)
    // The timeline's pictures are asked for after the answer and fill the strip when they come.
    await flushPromises()
    expect(editor.state.loadingProgress).toBe(100)
    expect(argsOf(sdk, 'getScreenGifThumbs')).toEqual([{ handle: 'h1' }])
    expect(editor.state.thumbs).toHaveLength(100)
    expect(editor.state.thumbs[7]).toBe('data:image/jpeg;base64,h1thumb7')
  })

  it('shows the decoding of the other frames until their thumbnails come', async () => {
    const { sdk } = screenFake()
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn))
    const thumbs = deferred<{ thumbs: string[] }>()
    sdk.handlers.getScreenGifThumbs = (_args: unknown, onProgress: (p: unknown) => void) => {
      onProgress({ step: 'parseGif', current: 40, total: 100, percentage: 40 })
      return thumbs.promise
    }
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    await flushPromises()
    frames.splice(0).forEach((fn) => fn(0))
    expect(editor.state.previewSrc).toBe('data:image/png;base64,first1')
    expect(editor.state.decoding).toBe(true)
    expect(editor.state.loadingProgress).toBe(40)
    thumbs.resolve({ thumbs: ['a', 'b'] })
    await flushPromises()
    expect(editor.state.decoding).toBe(false)
    expect(editor.state.loadingProgress).toBe(100)
    expect(editor.state.thumbs).toEqual(['data:image/jpeg;base64,a', 'data:image/jpeg;base64,b'])
    vi.unstubAllGlobals()
  })

  it('shows the parsing progress only for a file that takes a while', async () => {
    vi.useFakeTimers()
    try {
      const { sdk } = screenFake()
      const editor = createScreenEditor()
      // A quick file: answered and decoded before the progress would show.
      await editor.chooseFile(gifFile('quick.gif'))
      await vi.advanceTimersByTimeAsync(1000)
      expect(editor.state.showParsing).toBe(false)

      const thumbs = deferred<{ thumbs: string[] }>()
      sdk.handlers.getScreenGifThumbs = () => thumbs.promise
      await editor.chooseFile(gifFile('slow.gif'))
      await vi.advanceTimersByTimeAsync(150)
      expect(editor.state.showParsing).toBe(false)
      await vi.advanceTimersByTimeAsync(100)
      expect(editor.state.showParsing).toBe(true)
      thumbs.resolve({ thumbs: [] })
      await vi.advanceTimersByTimeAsync(0)
      expect(editor.state.showParsing).toBe(false)
    } finally {
      vi.useRealTimers()
    }
  })

  it('fails the file when a later frame is damaged, and drops thumbnails of a GIF replaced meanwhile', async () => {
    const { sdk } = screenFake()
    sdk.handlers.getScreenGifThumbs = () => {
      throw new Error('Failed to parse GIF: the image data of frame 40 is damaged')
    }
    changeLocale('tr-TR')
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    await flushPromises()
    expect(toast.error).toHaveBeenCalledWith(`${t('screenParseGifFailed')}: the image data of frame 40 is damaged`)
    expect(editor.state.gif).toBeNull()
    expect(editor.state.fileName).toBe('')
    expect(editor.state.decoding).toBe(false)
    expect(argsOf(sdk, 'closeScreenGif')).toEqual([{ handle: 'h1' }])

    const late = deferred<{ thumbs: string[] }>()
    sdk.handlers.getScreenGifThumbs = ({ handle }: { handle: string }) => (handle === 'h2' ? late.promise : { thumbs: [`${handle}thumb`] })
    await editor.chooseFile(gifFile('two.gif'))
    await editor.chooseFile(gifFile('three.gif'))
    await flushPromises()
    late.resolve({ thumbs: ['stale'] })
    await flushPromises()
    expect(editor.state.gif?.handle).toBe('h3')
    expect(editor.state.thumbs).toEqual(['data:image/jpeg;base64,h3thumb'])
  })

  it('ignores a file that is not a GIF', async () => {
    const { sdk } = screenFake()
    const editor = createScreenEditor()
    await editor.chooseFile({ name: 'photo.png', bytes: new Uint8Array([0x89, 0x50]) })
    expect(sdk.calls).toEqual([])
    expect(editor.state.fileName).toBe('')
  })

  it('shows a refusal in the user\'s language and forgets the file', async () => {
    const { sdk } = screenFake()
    sdk.handlers.openScreenGif = () => {
      throw new Error('GIF resolution does not meet requirements. Width should be 320px, height should be 172px. Current resolution: 319×172')
    }
    changeLocale('tr-TR')
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    expect(toast.error).toHaveBeenCalledWith(t('screenGifResolutionError', { width: 320, height: 172, currentWidth: 319, currentHeight: 172 }))
    expect(editor.state.gif).toBeNull()
    expect(editor.state.fileName).toBe('')
    expect(editor.state.isLoading).toBe(false)
  })

  it('lets the core forget the previous GIF when another is chosen, and when the page closes', async () => {
    const { sdk } = screenFake()
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile('one.gif'))
    await editor.chooseFile(gifFile('two.gif'))
    expect(argsOf(sdk, 'closeScreenGif')).toEqual([{ handle: 'h1' }])
    await editor.close()
    expect(argsOf(sdk, 'closeScreenGif')).toEqual([{ handle: 'h1' }, { handle: 'h2' }])
  })

  it('disables everything for a screen model of unknown size', async () => {
    const { sdk } = screenFake({ type: 7 })
    const editor = createScreenEditor()
    expect(editor.canUpload.value).toBe(false)
    await editor.chooseFile(gifFile())
    expect(sdk.calls).toEqual([])
  })

  it('shows the decode\'s progress once per drawn frame, the latest record', async () => {
    const { sdk } = screenFake()
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn))
    const opened = deferred<unknown>()
    sdk.handlers.openScreenGif = (_args: unknown, onProgress: (p: unknown) => void) => {
      for (let current = 1; current <= 75; current++) {
        onProgress({ step: 'parseGif', current, total: 75, percentage: Math.round((current * 100) / 75) })
      }
      return opened.promise
    }
    const editor = createScreenEditor()
    const opening = editor.chooseFile(gifFile())
    await flushPromises()
    expect(frames).toHaveLength(1)
    expect(editor.state.loadingProgress).toBe(0)
    frames[0](0)
    expect(editor.state.loadingProgress).toBe(99)
    opened.reject(new Error('closed'))
    await opening
    vi.unstubAllGlobals()
  })

  it('counts the wait from the chosen file to the drawn preview', async () => {
    screenFake()
    let clock = 1000
    const editor = createScreenEditor(() => clock)
    const opening = editor.chooseFile(gifFile())
    clock = 1090
    await opening
    expect(editor.state.openMs).toBeNull()
    clock = 1120
    editor.markPreviewShown()
    expect(editor.state.openMs).toBe(120)
  })
})

describe('the screen editor: cropping and the frames to send', () => {
  it('sends frames 70 to 100 of a 100-frame GIF on model 0 when frame 70 is chosen', async () => {
    const { sdk, state } = screenFake()
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    await editor.selectFrame(69)
    expect(editor.sendRange.value).toEqual({ first: 69, count: 31 })
    const sending = editor.send()
    state.sending.resolve({ frames: 31 })
    await sending
    expect(argsOf(sdk, 'sendScreenGif')).toEqual([{ handle: 'h1', slot: 0, first: 69, count: 31, crops: [], centreAll: false }])
  })

  it('crops the shown frame where the box is, inside the picture, and sends that box', async () => {
    const { sdk, state } = screenFake({ type: 1, slots: 2 })
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    await editor.selectFrame(2)
    await editor.crop(500, -4)
    expect(editor.state.crops).toEqual({ 2: { left: 160, top: 0 } })
    expect(editor.showCutFrames.value).toBe(true)
    expect(argsOf(sdk, 'previewScreenGif')).toEqual([{ handle: 'h1', first: 2, count: 1, crops: [{ index: 2, left: 160, top: 0 }], centreAll: false }])
    expect(editor.state.cutThumbs[2]).toBe('data:image/jpeg;base64,cut2')
    expect(toast.success).toHaveBeenCalledWith(t('screenCropSuccess'))
    // With cropped frames the send starts at the frame chosen in the cropped strip.
    await editor.selectCutFrame(1)
    const sending = editor.send()
    state.sending.resolve({ frames: 64 })
    await sending
    expect(argsOf(sdk, 'sendScreenGif')[0]).toEqual({ handle: 'h1', slot: 0, first: 1, count: 64, crops: [{ index: 2, left: 160, top: 0 }], centreAll: false })
  })

  it('one-click crop cuts every frame around its centre and replaces earlier crops', async () => {
    const { sdk } = screenFake({ frames: 70 })
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    await editor.crop(0, 0)
    await editor.cropAll()
    expect(editor.state.centreAll).toBe(true)
    expect(editor.state.crops).toEqual({})
    expect(Object.keys(editor.state.cutThumbs)).toHaveLength(70)
    // In batches, every frame once.
    const asked = argsOf(sdk, 'previewScreenGif').slice(1) as { first: number; count: number; centreAll: boolean }[]
    expect(asked.map((a) => [a.first, a.count, a.centreAll])).toEqual([[0, 64, true], [64, 6, true]])
    expect(editor.boxOf(5)).toEqual({ left: 40, top: 64 })
  })

  it('plays the frames a send would write, as the core cuts them', async () => {
    const { sdk } = screenFake()
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    await editor.selectFrame(90)
    await editor.preparePlayback()
    expect(argsOf(sdk, 'previewScreenGif')).toEqual([{ handle: 'h1', first: 90, count: 10, crops: [], centreAll: false }])
    expect(editor.state.playback.map((f) => f.index)).toEqual([90, 91, 92, 93, 94, 95, 96, 97, 98, 99])
    editor.stopPlayback()
    expect(editor.state.playback).toEqual([])
  })
})

describe('the screen editor: the transfer', () => {
  it('locks the menu on the screen page, follows the progress and reports success', async () => {
    const { sdk, state } = screenFake({ type: 1, slots: 2 })
    let clock = 0
    const editor = createScreenEditor(() => clock)
    const config = useConfigStore()
    await editor.chooseFile(gifFile())
    editor.state.uploadSlot = 1
    const sending = editor.send()
    expect(config.activeMenu).toBe('screen')
    expect(config.disableConfig).toBe(true)
    expect(config.disabledMenu).not.toContain('screen')
    expect(config.disabledMenu).toContain('performance')
    const report = (step: string, index: number, percentage: number) =>
      state.progress!({ step, index, percentage, framesDone: index, framesTotal: 64 })
    report('clearOld', 0, 0)
    expect(editor.state.transfer.step).toBe('clearOld')
    clock = 5000
    report('endClearOld', 0, 0)
    expect(editor.state.transfer.secondsLeft).toBeNull()
    clock = 7000
    report('isWriting', 15, 25)
    expect(editor.state.transfer).toMatchObject({ running: true, step: 'isWriting', frame: 16, percentage: 25, framesTotal: 64, secondsLeft: 6 })
    // Records that count the frames done instead of naming the frame.
    state.progress!({ step: 'isWriting', percentage: 31, framesDone: 20, framesTotal: 64 })
    expect(editor.state.transfer).toMatchObject({ frame: 21, percentage: 31 })
    state.sending.resolve({ frames: 64 })
    await sending
    expect(argsOf(sdk, 'sendScreenGif')[0]).toMatchObject({ slot: 1, first: 0, count: 64 })
    expect(toast.success).toHaveBeenCalledWith(t('screenUpdateSuccess', { count: 64 }))
    expect(toast.error).not.toHaveBeenCalled()
    expect(editor.state.outcome).toEqual({ kind: 'success', frames: 64, slot: 1 })
    expect(editor.state.transfer.running).toBe(false)
    expect(config.disabledMenu).toEqual([])
    expect(config.disableConfig).toBe(false)
  })

  const failures: [string, unknown, () => string][] = [
    ['the keyboard refuses', new Error('The keyboard refused the animation'), () => 'The keyboard refused the animation'],
    ['no reply', 'timeout', () => t('deviceTimeout')],
  ]
  it.each(failures)('a failure (%s) shows the update failure with its reason and unlocks the menu', async (_, rejection, reason) => {
    const { state } = screenFake()
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    const sending = editor.send()
    state.sending.reject(rejection)
    await sending
    const expected = `${t('screenUpdateFailed')}: ${reason()}`
    expect(toast.error).toHaveBeenCalledWith(expected)
    expect(toast.success).not.toHaveBeenCalled()
    expect(editor.state.outcome).toEqual({ kind: 'failed', text: expected })
    expect(useConfigStore().disabledMenu).toEqual([])
  })

  it('stops when the user confirms, and says that the slot is left incomplete', async () => {
    const { sdk } = screenFake({ slots: 2 })
    vi.mocked(confirmDialog).mockResolvedValueOnce(false).mockResolvedValueOnce(true)
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    editor.state.uploadSlot = 1
    const sending = editor.send()
    await editor.askToStop()
    expect(sdk.names()).not.toContain('cancelScreenGif')
    expect(editor.state.transfer.running).toBe(true)
    await editor.askToStop()
    await sending
    expect(argsOf(sdk, 'cancelScreenGif')).toEqual([{ handle: 'h1' }])
    expect(editor.state.outcome).toEqual({ kind: 'cancelled', slot: 1 })
    expect(toast.warning).toHaveBeenCalledWith(t('screenTransferCancelled', { slot: 2 }), 6000)
    expect(toast.error).not.toHaveBeenCalled()
    expect(toast.success).not.toHaveBeenCalled()
    expect(useConfigStore().disabledMenu).toEqual([])
  })

  it('asks before the page is left during a transfer, and stops it only when the user agrees', async () => {
    const { sdk } = screenFake()
    const editor = createScreenEditor()
    expect(await editor.mayLeave()).toBe(true)
    expect(confirmDialog).not.toHaveBeenCalled()
    await editor.chooseFile(gifFile())
    const sending = editor.send()
    vi.mocked(confirmDialog).mockResolvedValueOnce(false)
    expect(await editor.mayLeave()).toBe(false)
    expect(sdk.names()).not.toContain('cancelScreenGif')
    vi.mocked(confirmDialog).mockResolvedValueOnce(true)
    expect(await editor.mayLeave()).toBe(true)
    await sending
    expect(sdk.names()).toContain('cancelScreenGif')
    expect(editor.state.outcome?.kind).toBe('cancelled')
  })

  it('closing the page during a transfer stops it before the core forgets the GIF', async () => {
    const { sdk } = screenFake()
    const editor = createScreenEditor()
    await editor.chooseFile(gifFile())
    void editor.send()
    await editor.close()
    const names = sdk.names()
    expect(names.indexOf('cancelScreenGif')).toBeGreaterThan(-1)
    expect(names.indexOf('closeScreenGif')).toBeGreaterThan(names.indexOf('cancelScreenGif'))
    expect(useConfigStore().disabledMenu).toEqual([])
  })
})

describe('the screen editor: boot image', () => {
  it('sets the chosen slot and says so', async () => {
    const { sdk } = screenFake({ slots: 2 })
    const editor = createScreenEditor()
    editor.state.bootSlot = 1
    await editor.setBoot()
    expect(sdk.calls).toEqual([{ name: 'setDisplayerBoot', args: [1] }])
    expect(toast.success).toHaveBeenCalledWith(t('screenSetBootImageSuccess'))
  })

  it('shows a failure with its reason and no success', async () => {
    const { sdk } = screenFake({ slots: 2 })
    sdk.handlers.setDisplayerBoot = () => Promise.reject('timeout')
    const editor = createScreenEditor()
    await editor.setBoot()
    expect(toast.error).toHaveBeenCalledWith(t('screenSetBootImageFailed', { reason: t('deviceTimeout') }))
    expect(toast.success).not.toHaveBeenCalled()
    expect(editor.state.busy).toBe(false)
  })
})

describe('the screen page', () => {
  // The page as the device page shows it: inside the router's view.
  async function mountPage(type: number, slots: number) {
    screenFake({ type, slots })
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: ScreenPage }] })
    await router.push('/')
    await router.isReady()
    const wrapper = mount(RouterView, { global: { plugins: [ElementPlus, i18n, router] } })
    await flushPromises()
    return wrapper
  }

  it('names an unknown screen model and offers no GIF choice', async () => {
    const wrapper = await mountPage(9, 1)
    expect(wrapper.find('[data-test=screen-unsupported]').text()).toContain(t('screenUnsupportedModel', { type: 9 }))
    expect(wrapper.find('[data-test=select-gif]').attributes('disabled')).toBeDefined()
    wrapper.unmount()
  })

  it.each([
    [1, false],
    [2, true],
  ])('with %i slot(s) the boot and upload slot choices are shown: %s', async (slots, shown) => {
    const wrapper = await mountPage(0, slots)
    expect(wrapper.find('[data-test=screen-unsupported]').exists()).toBe(false)
    expect(wrapper.find('[data-test=select-gif]').attributes('disabled')).toBeUndefined()
    expect(wrapper.find('[data-test=boot-setting]').exists()).toBe(shown)
    expect(wrapper.find('[data-test=upload-slot]').exists()).toBe(shown)
    expect(wrapper.find('[data-test=max-frames]').text()).toBe(t('screenMaxFramesSupported', { maxFrames: slots === 1 ? 75 : 37 }))
    wrapper.unmount()
  })
})
