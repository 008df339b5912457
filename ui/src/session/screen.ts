// The screen editor: a GIF opened in the core, the frames chosen and cropped, the playback of what
// a send would show, and the transfer into an image slot with the menu locked meanwhile. The GIF's
// bytes cross the bridge once; crops are boxes in GIF pixels that the core applies when it
// prepares the frames, so the page never handles raw frames.
import { computed, reactive } from 'vue'
import { t } from '@/i18n'
import { confirmDialog, toast } from '@/platform/feedback'
import type { PickedFile } from '@/platform/files'
import { useConfigStore } from '@/stores/config'
import { useDisplayerStore, type FrameSelection, type ScreenGif, type SendProgress } from '@/stores/displayer'
import {
  centredBox,
  clampBox,
  frameLimit,
  framesToSend,
  isCancelled,
  isGifFile,
  screenFailureText,
  screenSizeOf,
  secondsLeft,
  type ScreenSize,
} from './screenModel'

export interface TransferState {
  running: boolean
  cancelling: boolean
  step: string
  // 1-based frame being written.
  frame: number
  percentage: number
  framesTotal: number
  secondsLeft: number | null
}

export type Outcome =
  | { kind: 'success'; frames: number; slot: number }
  | { kind: 'failed'; text: string }
  | { kind: 'cancelled'; slot: number }

export interface PlaybackFrame {
  index: number
  delayMs: number
  src: string
}

const jpeg = (base64: string) => `data:image/jpeg;base64,${base64}`
const png = (base64: string) => `data:image/png;base64,${base64}`

// Thumbnails of cropped frames are fetched this many at a time, so that a long GIF does not come
// back as one huge reply.
const PREVIEW_BATCH = 64

// Opening a file shows its parsing progress only once it has taken this long: most files are open
// sooner, and a circle flashing for a moment (its drawing competing with the preview's) says nothing.
const PARSING_SHOWN_AFTER_MS = 200

// Steps before the keyboard has accepted the transfer: no time estimate yet.
const WAITING_STEPS = new Set(['prepare', 'clearOld'])

export function createScreenEditor(now: () => number = () => performance.now()) {
  const displayer = useDisplayerStore()
  const config = useConfigStore()
  const { displayerType, gifNum } = displayer.displayerInfo
  const screen: ScreenSize | null = screenSizeOf(displayerType)
  const twoSlots = gifNum > 1

  const state = reactive({
    displayerType,
    screen,
    twoSlots,
    maxFrames: frameLimit(displayerType, gifNum),
    fileName: '',
    isLoading: false,
    // The frames after the first are still being decoded (the preview is already shown).
    decoding: false,
    // Whether the parsing progress is on screen: only for a file that takes a while.
    showParsing: false,
    loadingProgress: 0,
    // Milliseconds from the chosen file to the first frame drawn, and how much of it the core's
    // openScreenGif took (the rest is the page's own work).
    openMs: null as number | null,
    openCoreMs: null as number | null,
    gif: null as ScreenGif | null,
    // The timeline's pictures, one per frame (data URLs); they come after the preview.
    thumbs: [] as string[],
    selected: 0,
    selectedCut: 0,
    hasCutFrames: false,
    // Where the shown frame's picture comes from, and its frame.
    previewSrc: '',
    previewIndex: -1,
    crops: {} as Record<number, { left: number; top: number }>,
    centreAll: false,
    cutThumbs: {} as Record<number, string>,
    busy: false,
    uploadSlot: 0,
    bootSlot: 0,
    transfer: { running: false, cancelling: false, step: '', frame: 0, percentage: 0, framesTotal: 0, secondsLeft: null } as TransferState,
    outcome: null as Outcome | null,
    playback: [] as PlaybackFrame[],
  })

  const showCutFrames = computed(() => state.centreAll || Object.keys(state.crops).length > 0)
  const shownIndex = computed(() => (state.hasCutFrames ? state.selectedCut : state.selected))
  const sendRange = computed(() => {
    if (!state.gif) return { first: 0, count: 0 }
    const start = showCutFrames.value ? state.selectedCut : state.selected
    return framesToSend(state.gif.frameCount, start, state.gif.maxFrames ?? state.maxFrames)
  })
  const canUpload = computed(() => state.screen !== null)

  // The box where a frame is (or would be) cut.
  function boxOf(index: number): { left: number; top: number } {
    const gif = state.gif
    if (!gif || !state.screen) return { left: 0, top: 0 }
    return state.crops[index] ?? centredBox({ width: gif.gifWidth, height: gif.gifHeight }, state.screen)
  }

  function selection(range = sendRange.value): FrameSelection {
    const crops = Object.entries(state.crops)
      .map(([index, box]) => ({ index: Number(index), ...box }))
      .filter((c) => c.index >= range.first && c.index < range.first + range.count)
    return { first: range.first, count: range.count, crops, centreAll: state.centreAll }
  }

  async function showFrame(index: number): Promise<void> {
    const gif = state.gif
    if (!gif) return
    const frame = await displayer.getScreenGifFrame(gif.handle, index)
    // Another frame may have been chosen while this one was on its way.
    if (state.gif === gif && shownIndex.value === index) {
      state.previewSrc = png(frame.png)
      state.previewIndex = index
    }
  }

  async function forget(): Promise<void> {
    const gif = state.gif
    state.gif = null
    state.previewSrc = ''
    state.previewIndex = -1
    state.thumbs = []
    state.crops = {}
    state.centreAll = false
    state.cutThumbs = {}
    state.playback = []
    if (gif) await displayer.closeScreenGif(gif.handle).catch((e) => console.error(e))
  }

  let openStarted: number | null = null
  // The animation whose frames after the first are being decoded.
  let decodingHandle: string | null = null

  // The preview has drawn a frame: the first one after a file was chosen ends the wait.
  function markPreviewShown(): void {
    if (openStarted === null) return
    state.openMs = Math.round(now() - openStarted)
    openStarted = null
  }

  // A decode reports every frame, far more often than the screen is drawn: only the latest record
  // before each drawing is shown.
  function showAtNextFrame<T>(show: (record: T) => void): (record: T) => void {
    let latest: T | null = null
    return (record: T) => {
      const scheduled = latest !== null
      latest = record
      if (scheduled) return
      requestAnimationFrame(() => {
        if (latest !== null && (state.isLoading || state.decoding)) show(latest)
        latest = null
      })
    }
  }

  // handleGifChange: a file that is not a GIF is ignored; anything else is opened in the core,
  // which refuses what it cannot take (wrong size, no frames, too large) before decoding.
  async function chooseFile(file: PickedFile | null): Promise<void> {
    if (!file || !state.screen || state.isLoading || state.transfer.running) return
    if (!isGifFile(file.name, file.bytes)) return
    openStarted = now()
    await forget()
    state.outcome = null
    state.fileName = file.name
    decodingHandle = null
    state.decoding = false
    state.isLoading = true
    state.loadingProgress = 0
    showParsingSoon()
    state.openMs = null
    state.openCoreMs = null
    try {
      const calledAt = now()
      const gif = await displayer.openScreenGif(file.bytes, state.displayerType, gifNum, showAtNextFrame((p) => {
        state.loadingProgress = Math.min(99, Math.max(0, Math.round(p.percentage)))
      }))
      state.openCoreMs = Math.round(now() - calledAt)
      // The first frame comes with the answer, so the page is drawn once, with it.
      state.gif = gif
      state.selected = 0
      state.selectedCut = 0
      state.hasCutFrames = false
      state.previewSrc = png(gif.firstPng)
      state.previewIndex = 0
      void loadThumbs(gif)
    } catch (e) {
      openStarted = null
      console.error('Failed to parse GIF', e)
      toast.error(screenFailureText(e))
      state.fileName = ''
      await forget()
    } finally {
      state.isLoading = false
      if (!state.decoding) hideParsing()
    }
  }

  let parsingTimer: ReturnType<typeof setTimeout> | null = null

  function showParsingSoon(): void {
    hideParsing()
    parsingTimer = setTimeout(() => {
      parsingTimer = null
      state.showParsing = state.isLoading || state.decoding
    }, PARSING_SHOWN_AFTER_MS)
  }

  function hideParsing(): void {
    if (parsingTimer !== null) clearTimeout(parsingTimer)
    parsingTimer = null
    state.showParsing = false
  }

  // The core answers the open with the first frame and decodes the others after it: the
  // timeline's thumbnails come once they are all decoded, with the decoding's progress meanwhile.
  // Damage found in a later frame fails the file as a failed open does.
  async function loadThumbs(gif: ScreenGif): Promise<void> {
    // Another file may have been chosen meanwhile (handles are never reused).
    const stillOpen = () => state.gif?.handle === gif.handle
    decodingHandle = gif.handle
    state.decoding = true
    try {
      const thumbs = await displayer.getScreenGifThumbs(gif.handle, showAtNextFrame((p) => {
        if (stillOpen()) state.loadingProgress = Math.min(99, Math.max(0, Math.round(p.percentage)))
      }))
      if (stillOpen()) state.thumbs = thumbs.map(jpeg)
    } catch (e) {
      if (!stillOpen()) return
      console.error('Failed to parse GIF', e)
      toast.error(screenFailureText(e))
      state.fileName = ''
      await forget()
    } finally {
      if (decodingHandle === gif.handle) {
        decodingHandle = null
        state.decoding = false
        state.loadingProgress = 100
        hideParsing()
      }
    }
  }

  async function selectFrame(index: number): Promise<void> {
    if (state.transfer.running || !state.gif) return
    state.selected = index
    state.hasCutFrames = false
    // What was playing no longer shows what a send would write.
    state.playback = []
    await showFrame(index).catch((e) => toast.error(screenFailureText(e)))
  }

  async function selectCutFrame(index: number): Promise<void> {
    if (state.transfer.running || !state.gif) return
    state.selectedCut = index
    state.hasCutFrames = true
    state.playback = []
    await showFrame(index).catch((e) => toast.error(screenFailureText(e)))
  }

  // Screen-size pictures of frames as a send would cut them, in batches.
  async function cutPictures(first: number, count: number, crops: FrameSelection['crops'], centreAll: boolean) {
    const gif = state.gif!
    const pictures: Record<number, string> = {}
    for (let at = first; at < first + count; at += PREVIEW_BATCH) {
      const n = Math.min(PREVIEW_BATCH, first + count - at)
      const reply = await displayer.previewScreenGif(gif.handle, { first: at, count: n, crops, centreAll })
      for (const frame of reply.frames) pictures[frame.index] = jpeg(frame.jpeg)
    }
    return pictures
  }

  // One piece of editor work at a time: the controls wait while it runs, and a failure shows the
  // message `failureKey` with its reason.
  async function busyWith(failureKey: 'screenCropFailed' | 'screenPreviewFailed' | 'screenSetBootImageFailed', work: () => Promise<void>): Promise<void> {
    state.busy = true
    try {
      await work()
    } catch (e) {
      toast.error(t(failureKey, { reason: screenFailureText(e) }))
    } finally {
      state.busy = false
    }
  }

  // crop: the shown frame is cut where the box is (its top left corner in GIF pixels).
  async function crop(left: number, top: number): Promise<void> {
    const gif = state.gif
    if (!gif || !state.screen || state.transfer.running || state.busy) return
    const index = shownIndex.value
    const box = clampBox(left, top, { width: gif.gifWidth, height: gif.gifHeight }, state.screen)
    await busyWith('screenCropFailed', async () => {
      const pictures = await cutPictures(index, 1, [{ index, ...box }], state.centreAll)
      state.crops = { ...state.crops, [index]: box }
      state.cutThumbs = { ...state.cutThumbs, ...pictures }
      state.playback = []
      toast.success(t('screenCropSuccess'))
    })
  }

  // cropAll: every frame cut around its centre, whatever the box shows; earlier crops give way.
  async function cropAll(): Promise<void> {
    const gif = state.gif
    if (!gif || state.transfer.running || state.busy) return
    await busyWith('screenCropFailed', async () => {
      const pictures = await cutPictures(0, gif.frameCount, [], true)
      state.crops = {}
      state.centreAll = true
      state.cutThumbs = pictures
      state.playback = []
      toast.success(t('screenCropSuccess'))
    })
  }

  // The frames a send would write, as the screen would show them.
  async function preparePlayback(): Promise<void> {
    const gif = state.gif
    if (!gif || state.busy || sendRange.value.count === 0) return
    await busyWith('screenPreviewFailed', async () => {
      const reply = await displayer.previewScreenGif(gif.handle, selection())
      state.playback = reply.frames.map((f) => ({ index: f.index, delayMs: f.delayMs, src: jpeg(f.jpeg) }))
    })
  }

  function stopPlayback(): void {
    state.playback = []
  }

  function resetTransfer(): void {
    state.transfer = { running: false, cancelling: false, step: '', frame: 0, percentage: 0, framesTotal: 0, secondsLeft: null }
  }

  let sending: Promise<void> | null = null

  function send(): Promise<void> {
    sending ??= runSend().finally(() => (sending = null))
    return sending
  }

  async function runSend(): Promise<void> {
    const gif = state.gif
    const range = sendRange.value
    if (!gif || !state.screen || state.transfer.running || state.busy || range.count === 0) return
    const slot = state.twoSlots ? state.uploadSlot : 0
    state.outcome = null
    state.playback = []
    state.transfer = { running: true, cancelling: false, step: 'prepare', frame: 0, percentage: 0, framesTotal: range.count, secondsLeft: null }
    config.setActiveMenuAndDisableOthers('screen')
    let writingSince: number | null = null
    const onProgress = (p: SendProgress) => {
      const transfer = state.transfer
      if (p.framesTotal) transfer.framesTotal = p.framesTotal
      transfer.step = p.step
      const writing = p.index ?? p.framesDone ?? 0
      transfer.frame = Math.min(transfer.framesTotal, writing + 1)
      transfer.percentage = Math.max(0, Math.min(100, Math.round(p.percentage ?? 0)))
      if (WAITING_STEPS.has(p.step)) return
      writingSince ??= now()
      transfer.secondsLeft = secondsLeft(now() - writingSince, transfer.percentage / 100)
    }
    try {
      const result = await displayer.sendScreenGif(gif.handle, slot, selection(range), onProgress)
      state.outcome = { kind: 'success', frames: result?.frames ?? range.count, slot }
      toast.success(t('screenUpdateSuccess', { count: state.outcome.frames }))
    } catch (e) {
      if (state.transfer.cancelling || isCancelled(e)) {
        state.outcome = { kind: 'cancelled', slot }
        toast.warning(t('screenTransferCancelled', { slot: slot + 1 }), 6000)
      } else {
        console.error('GIF update failed', e)
        const text = `${t('screenUpdateFailed')}: ${screenFailureText(e)}`
        state.outcome = { kind: 'failed', text }
        toast.error(text)
      }
    } finally {
      resetTransfer()
      config.setAllEnabledMenu()
    }
  }

  // Stops a running send after the report in flight; the send then ends as cancelled.
  async function stopTransfer(): Promise<void> {
    const gif = state.gif
    if (!gif || !state.transfer.running || state.transfer.cancelling) return
    state.transfer.cancelling = true
    try {
      await displayer.cancelScreenGif(gif.handle)
    } catch (e) {
      state.transfer.cancelling = false
      toast.error(screenFailureText(e))
    }
  }

  // Asks before stopping: the slot was erased when the transfer began.
  async function askToStop(): Promise<void> {
    if (!state.transfer.running || state.transfer.cancelling) return
    const slot = (state.twoSlots ? state.uploadSlot : 0) + 1
    const stop = await confirmDialog(t('screenStopTitle'), t('screenStopText', { slot }), {
      confirm: t('screenStopTransfer'),
      cancel: t('screenContinueTransfer'),
      type: 'warning',
    })
    if (stop) await stopTransfer()
  }

  // Whether the page may be left: during a transfer only when the user agrees to stop it.
  async function mayLeave(): Promise<boolean> {
    if (!state.transfer.running) return true
    const slot = (state.twoSlots ? state.uploadSlot : 0) + 1
    const leave = await confirmDialog(t('screenLeaveTitle'), t('screenLeaveText', { slot }), {
      confirm: t('screenLeave'),
      cancel: t('screenStay'),
      type: 'warning',
    })
    if (leave) await stopTransfer()
    return leave
  }

  async function setBoot(): Promise<void> {
    if (state.transfer.running || state.busy) return
    await busyWith('screenSetBootImageFailed', async () => {
      await displayer.setDisplayerBoot(state.bootSlot === 1 ? 1 : 0)
      toast.success(t('screenSetBootImageSuccess'))
    })
  }

  // The page goes away: a running send is stopped and the core forgets the GIF.
  async function close(): Promise<void> {
    hideParsing()
    if (state.transfer.running) await stopTransfer()
    await sending
    await forget()
  }

  return {
    state,
    showCutFrames,
    shownIndex,
    sendRange,
    canUpload,
    boxOf,
    chooseFile,
    markPreviewShown,
    selectFrame,
    selectCutFrame,
    crop,
    cropAll,
    preparePlayback,
    stopPlayback,
    send,
    askToStop,
    mayLeave,
    setBoot,
    close,
  }
}

export type ScreenEditor = ReturnType<typeof createScreenEditor>
