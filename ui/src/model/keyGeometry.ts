// Where each matrix position is drawn: key units from the key style records, then pixels. The
// keyboard describes its own layout, so nothing here knows a model.
import type { PositionType } from './keycodes'
import { COLS, ROWS } from './keys'

export interface StyleRecord {
  row: number
  col: number
  ratio: number
}

export interface KeyBox {
  x: number
  y: number
  width: number
  height: number
  ratio: number
  type: PositionType
  // The ISO Enter's lower, wider part (size code 11), in key units.
  second?: { x: number; y: number; width: number; height: number }
}

// Width and height in key units by size code; 0 draws nothing.
const SIZES: Readonly<Record<number, [number, number]>> = {
  1: [1, 1], 2: [1.25, 1], 3: [1.5, 1], 4: [1.75, 1], 5: [2, 1], 6: [2.25, 1], 7: [2.5, 1], 8: [2.75, 1],
  9: [6.25, 1], 10: [1, 2], 11: [1.5, 1], 12: [1, 1], 13: [2, 1], 14: [1.75, 1], 15: [2, 1.75],
}

export const ISO_ENTER = 11
export const KEY_UNIT_PX = 54
// The gap between neighbouring keys, in key units per matrix step.
const GAP = 0.05

export function positionType(ratio: number): PositionType {
  if (ratio === 12) return 'knob'
  if (ratio >= 13 && ratio <= 15) return 'screen'
  return 'key'
}

function emptyBox(): KeyBox {
  return { x: 0, y: 0, width: 0, height: 1, ratio: 0, type: 'key' }
}

// A 6 x 21 grid of boxes. A keyboard whose first rows are empty is drawn one unit higher from the
// first row with keys on, so that it does not start with a blank band.
export function computeGeometry(styles: readonly (readonly StyleRecord[] | undefined)[]): KeyBox[][] {
  const grid = Array.from({ length: ROWS }, () => Array.from({ length: COLS }, emptyBox))
  let lift = 0
  let previousRowEmpty = false
  for (let v = 0; v < ROWS; v++) {
    if (v > 0 && previousRowEmpty) lift = 1
    let anyKey = false
    for (let m = 0; m < COLS; m++) {
      const style = styles[v]?.[m]
      if (!style) continue
      const size = SIZES[style.ratio]
      if (!size) continue
      anyKey = true
      const x = style.col + GAP * m
      const y = style.row + GAP * v - lift
      const box: KeyBox = { x, y, width: size[0], height: size[1], ratio: style.ratio, type: positionType(style.ratio) }
      if (style.ratio === ISO_ENTER) box.second = { x: x + 0.25, y, width: 1.25, height: 2 }
      grid[v][m] = box
    }
    previousRowEmpty = !anyKey
  }
  return grid
}

// The view's size in pixels (before the interface scaling).
export function viewSize(grid: readonly (readonly KeyBox[])[]): { width: number; height: number } {
  let right = 0
  let bottom = 0
  for (const row of grid) {
    for (const box of row) {
      if (box.width <= 0) continue
      right = Math.max(right, box.x + box.width, box.second ? box.second.x + box.second.width : 0)
      bottom = Math.max(bottom, box.y + box.height, box.second ? box.second.y + box.second.height : 0)
    }
  }
  if (right === 0) return { width: 885, height: 350 }
  return { width: right * KEY_UNIT_PX + 40, height: bottom * KEY_UNIT_PX + 60 - 20 }
}
