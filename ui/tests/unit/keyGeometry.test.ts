import { describe, expect, it } from 'vitest'
import { computeGeometry, viewSize, type StyleRecord } from '@/model/keyGeometry'

// A 6 x 21 style list with the given records placed at their matrix positions.
function styles(placed: { at: [number, number]; style: StyleRecord }[]): StyleRecord[][] {
  const rows = Array.from({ length: 6 }, () => Array.from({ length: 21 }, () => ({ row: 0, col: 0, ratio: 0 })))
  for (const { at, style } of placed) rows[at[0]][at[1]] = style
  return rows
}

describe('key geometry', () => {
  it.each([
    [1, 1, 1, 'key'],
    [4, 1.75, 1, 'key'],
    [9, 6.25, 1, 'key'],
    [10, 1, 2, 'key'],
    [12, 1, 1, 'knob'],
    [13, 2, 1, 'screen'],
    [14, 1.75, 1, 'screen'],
    [15, 2, 1.75, 'screen'],
  ])('size code %i is %f x %f, a %s', (ratio, width, height, type) => {
    const box = computeGeometry(styles([{ at: [0, 0], style: { row: 0, col: 0, ratio } }]))[0][0]
    expect(box).toMatchObject({ width, height, type })
  })

  it('places keys at their style position plus the gap per matrix step', () => {
    const rowsWithKeys = [0, 1].map((r) => ({ at: [r, 0] as [number, number], style: { row: r, col: 0, ratio: 1 } }))
    const box = computeGeometry(styles([...rowsWithKeys, { at: [2, 3], style: { row: 2.25, col: 4.5, ratio: 1 } }]))[2][3]
    expect(box.x).toBeCloseTo(4.5 + 0.15)
    expect(box.y).toBeCloseTo(2.25 + 0.1)
  })

  it('draws an ISO Enter at 13.5/2 as 1.5 x 1 there and 1.25 x 2 a quarter to the right', () => {
    const box = computeGeometry(styles([{ at: [0, 0], style: { row: 2, col: 13.5, ratio: 11 } }]))[0][0]
    expect(box).toMatchObject({ x: 13.5, y: 2, width: 1.5, height: 1, second: { x: 13.75, y: 2, width: 1.25, height: 2 } })
  })

  it('draws a keyboard whose first row is empty one unit higher, and stays lifted after a later empty row', () => {
    const grid = computeGeometry(
      styles([
        { at: [1, 0], style: { row: 1, col: 0, ratio: 1 } },
        { at: [3, 0], style: { row: 3, col: 0, ratio: 1 } },
      ]),
    )
    expect(grid[1][0].y).toBeCloseTo(0.05)
    expect(grid[3][0].y).toBeCloseTo(3 + 0.15 - 1)
    expect(grid[0][0].width).toBe(0)
  })

  it('sizes the view from the keys, and 885 x 350 without any geometry', () => {
    expect(viewSize(computeGeometry([]))).toEqual({ width: 885, height: 350 })
    expect(viewSize(computeGeometry(styles([])))).toEqual({ width: 885, height: 350 })
    const grid = computeGeometry(styles([{ at: [0, 0], style: { row: 0, col: 0, ratio: 5 } }]))
    expect(viewSize(grid)).toEqual({ width: 2 * 54 + 40, height: 54 + 40 })
  })
})
