// The page event bus: one application-wide publish/subscribe channel between pages.
import mitt from 'mitt'

export type BusEvents = {
  'menu-click': { value: string }
  'key-click': { row: number; col: number }
  'highLevelKey-change': { value: string }
  isCalibration: boolean
  isCalibrationing: boolean
  isRecording: boolean
  disconnect: boolean
  navigateToDevice: void
  [name: string]: unknown
}

export const bus = mitt<BusEvents>()
