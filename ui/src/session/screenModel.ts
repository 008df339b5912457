// The screen editor's arithmetic: screen models, frame limits, which frames a send takes, where a
// crop box may sit, the time left of a transfer, and the texts of the core's GIF refusals.
import { t } from '@/i18n'
import { coreText } from '@/platform/coreTexts'

export interface ScreenSize {
  width: number
  height: number
}

interface ScreenModel extends ScreenSize {
  // Most frames one slot holds when the keyboard has one slot, and when it has two.
  oneSlot: number
  twoSlots: number
}

const SCREEN_MODELS: Readonly<Record<number, ScreenModel>> = {
  0: { width: 320, height: 172, oneSlot: 75, twoSlots: 37 },
  1: { width: 240, height: 135, oneSlot: 128, twoSlots: 64 },
  2: { width: 296, height: 240, oneSlot: 58, twoSlots: 29 },
}

// Frames allowed for a model or slot count the table does not know.
const OTHER_FRAME_LIMIT = 20

// The screen's size, or null for a model whose size is not known (nothing can be sent to it).
export function screenSizeOf(displayerType: number): ScreenSize | null {
  const model = SCREEN_MODELS[displayerType]
  return model ? { width: model.width, height: model.height } : null
}

export function frameLimit(displayerType: number, gifNum: number): number {
  const model = SCREEN_MODELS[displayerType]
  if (model && gifNum === 1) return model.oneSlot
  if (model && gifNum === 2) return model.twoSlots
  return OTHER_FRAME_LIMIT
}

// The frames a send takes: from `start` on, at most `limit`, and none past the last frame.
export function framesToSend(frameCount: number, start: number, limit: number): { first: number; count: number } {
  if (frameCount <= 0 || start < 0 || start >= frameCount) return { first: Math.max(0, start), count: 0 }
  return { first: start, count: Math.max(0, Math.min(limit, frameCount - start)) }
}

// The box of screen size around the centre of a picture (the picture is never smaller).
export function centredBox(picture: ScreenSize, screen: ScreenSize): { left: number; top: number } {
  return {
    left: Math.max(0, Math.floor((picture.width - screen.width) / 2)),
    top: Math.max(0, Math.floor((picture.height - screen.height) / 2)),
  }
}

// A box position in whole pixels that keeps the box inside the picture.
export function clampBox(left: number, top: number, picture: ScreenSize, screen: ScreenSize): { left: number; top: number } {
  const clamp = (v: number, max: number) => Math.min(Math.max(0, Math.round(Number.isFinite(v) ? v : 0)), Math.max(0, max))
  return { left: clamp(left, picture.width - screen.width), top: clamp(top, picture.height - screen.height) }
}

// The factor a picture is drawn at so that it fits the space (never enlarged).
export function fitScale(picture: ScreenSize, space: ScreenSize): number {
  if (picture.width <= 0 || picture.height <= 0) return 1
  return Math.min(1, space.width / picture.width, space.height / picture.height)
}

// Seconds left when `done` of 1 took `elapsedMs`; null while too little is done to tell.
export function secondsLeft(elapsedMs: number, done: number): number | null {
  if (!(done >= 0.01) || elapsedMs <= 0) return null
  if (done >= 1) return 0
  return Math.ceil((elapsedMs * (1 - done)) / done / 1000)
}

export function formatDuration(seconds: number): string {
  const s = Math.max(0, Math.round(seconds))
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`
}

// Browsers play a frame delay of 10 ms or less at 100 ms; the preview does the same so that it
// runs at the speed the file shows everywhere else.
export function playbackDelay(delayMs: number): number {
  return delayMs > 10 ? delayMs : 100
}

export function isGifFile(name: string, bytes: Uint8Array): boolean {
  const signature = String.fromCharCode(...bytes.subarray(0, 6))
  return /\.gif$/i.test(name) || signature === 'GIF87a' || signature === 'GIF89a'
}

const RESOLUTION = /^GIF resolution does not meet requirements\. Width should be (\d+)px, height should be (\d+)px\. Current resolution: (\d+)×(\d+)$/
const NO_FRAMES = 'No valid GIF frames detected'
const PARSE_FAILED = 'Failed to parse GIF'

function messageOf(reason: unknown): string {
  if (typeof reason === 'string') return reason
  if (reason instanceof Error) return reason.message
  const message = (reason as { message?: unknown } | null)?.message
  return typeof message === 'string' ? message : String(reason)
}

// The user's text for a failure of the screen operations: the core's GIF refusals through the
// screen catalogue, anything else as the core's other texts are shown.
export function screenFailureText(reason: unknown): string {
  const text = messageOf(reason)
  const resolution = RESOLUTION.exec(text)
  if (resolution) {
    const [, width, height, currentWidth, currentHeight] = resolution
    return t('screenGifResolutionError', { width, height, currentWidth, currentHeight })
  }
  if (text === NO_FRAMES) return t('screenNoValidGifFrames')
  if (text === PARSE_FAILED) return t('screenParseGifFailed')
  if (text.startsWith(`${PARSE_FAILED}: `)) return `${t('screenParseGifFailed')}: ${coreText(text.slice(PARSE_FAILED.length + 2))}`
  return coreText(text)
}

// The text a cancelled send fails with.
export function isCancelled(reason: unknown): boolean {
  return messageOf(reason) === 'Cancelled'
}
