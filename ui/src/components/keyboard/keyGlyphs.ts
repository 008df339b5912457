// The pictograms keys and palettes show for functions that a word would not fit: media, lighting,
// keyboard control, mouse, wireless and gamepad codes, plus knob, screen and combination faces.
// Drawn on a 24 x 24 grid with a round-capped stroke in the text colour, like the menu icons; a
// family of glyphs is built from one base drawing and a small mark (a plus, a digit, an arrow).
export type GlyphShape =
  | { tag: 'path'; d: string; fill?: boolean }
  | { tag: 'circle'; cx: number; cy: number; r: number; fill?: boolean }
  | { tag: 'rect'; x: number; y: number; width: number; height: number; rx: number; fill?: boolean }
  | { tag: 'text'; x: number; y: number; size: number; text: string }

const path = (d: string, fill = false): GlyphShape => ({ tag: 'path', d, fill })
const circle = (cx: number, cy: number, r: number, fill = false): GlyphShape => ({ tag: 'circle', cx, cy, r, fill })
const rect = (x: number, y: number, width: number, height: number, rx: number, fill = false): GlyphShape => ({ tag: 'rect', x, y, width, height, rx, fill })
const text = (x: number, y: number, size: number, value: string): GlyphShape => ({ tag: 'text', x, y, size, text: value })

// Small marks placed in the lower right corner.
const plusMark = [path('M17 19h5M19.5 16.5v5')]
const minusMark = [path('M17 19h5')]
const digitMark = (n: number | string) => [text(20, 22.5, 8, String(n))]

// Base drawings.
const sun = [circle(10, 10, 3.2), path('M10 2.5v2M10 15.5v2M2.5 10h2M15.5 10h2M4.7 4.7l1.4 1.4M13.9 13.9l1.4 1.4M4.7 15.3l1.4-1.4M13.9 6.1l1.4-1.4')]
const bulb = [path('M10 3a5 5 0 0 0-3 9c.6.5.9 1.1.9 1.8V15h4.2v-1.2c0-.7.3-1.3.9-1.8A5 5 0 0 0 10 3z'), path('M8.2 17.5h3.6')]
const speaker = [path('M3 9.5h3.5L11 5.5v13l-4.5-4H3z')]
const gauge = [path('M3.5 15a7.5 7.5 0 1 1 13 0'), path('M10 12.5l3.5-4')]
const sparkle = [path('M10 2.5l1.8 5.2 5.2 1.8-5.2 1.8L10 16.5l-1.8-5.2L3 9.5l5.2-1.8z')]
const drop = [path('M10 3c3 3.6 5 6.3 5 8.8a5 5 0 0 1-10 0C5 9.3 7 6.6 10 3z')]
const power = [path('M10 3v6'), path('M6 5.8a6.5 6.5 0 1 0 8 0')]
const arrows = [path('M3 7h13M13 4l3 3-3 3M17 14H4M7 11l-3 3 3 3')]
const backArrow = [path('M16 10H5M9 6l-4 4 4 4')]
const mouseBody = [rect(6, 3, 10, 16, 5), path('M11 3v6M6 9h10')]
const mouseLeft = [...mouseBody, path('M6.4 8.6V8a4.6 4.6 0 0 1 4.2-4.6v5.2z', true)]
const mouseRight = [...mouseBody, path('M15.6 8.6V8a4.6 4.6 0 0 0-4.2-4.6v5.2z', true)]
const mouseMiddle = [rect(6, 3, 10, 16, 5), path('M6 9h10'), rect(10, 4.5, 2, 3.5, 1, true)]
const arrow = (d: 'l' | 'r' | 'u' | 'd', cx: number, cy: number, s = 3): GlyphShape => {
  const map = {
    l: `M${cx + s} ${cy}H${cx - s}M${cx - s + 2} ${cy - 2}l-2 2 2 2`,
    r: `M${cx - s} ${cy}H${cx + s}M${cx + s - 2} ${cy - 2}l2 2-2 2`,
    u: `M${cx} ${cy + s}V${cy - s}M${cx - 2} ${cy - s + 2}l2-2 2 2`,
    d: `M${cx} ${cy - s}V${cy + s}M${cx - 2} ${cy + s - 2}l2 2 2-2`,
  }
  return path(map[d])
}
const layers = [path('M12 4l8 4-8 4-8-4z'), path('M4 12l8 4 8-4'), path('M4 16l8 4 8-4')]
const winPanes = [rect(4, 4, 7, 7, 0.8), rect(13, 4, 7, 7, 0.8), rect(4, 13, 7, 7, 0.8), rect(13, 13, 7, 7, 0.8)]
const lockBody = [rect(12, 14, 9, 7, 1.2), path('M14 14v-2.5a2.5 2.5 0 0 1 5 0V14')]
const stick = [circle(12, 12, 8.5), circle(12, 12, 3.2, true)]
const pad = [path('M9 3h6v6h6v6h-6v6H9v-6H3V9h6z')]
const capsule = (label: string) => [rect(2.5, 6, 19, 12, 4), text(12, 15.5, label.length > 3 ? 6 : 8, label)]
const badge = (label: string) => [circle(12, 12, 9), text(12, 15.5, 10, label)]

const lighting = {
  mode: sparkle,
  color: drop,
  'bri-plus': [...bulb, ...plusMark],
  'bri-less': [...bulb, ...minusMark],
  'spd-plus': [...gauge, ...plusMark],
  'spd-less': [...gauge, ...minusMark],
  prev: [...sparkle, path('M21 4h-4M18.5 2l-2 2 2 2')],
  'on-off': power,
  dir: arrows,
}

export const glyphs: Record<string, GlyphShape[]> = {
  // Media.
  'bri-plus': [...sun, ...plusMark],
  'bri-less': [...sun, ...minusMark],
  next: [path('M4 6l7 6-7 6z M11 6l7 6-7 6z'), path('M20 6v12')],
  prev: [path('M20 6l-7 6 7 6z M13 6l-7 6 7 6z'), path('M4 6v12')],
  Stop: [rect(6, 6, 12, 12, 1.5)],
  play: [path('M4 6l7 6-7 6z'), path('M15 6v12M19 6v12')],
  mute: [...speaker, path('M15 9.5l5 5M20 9.5l-5 5')],
  'vol-plus': [...speaker, path('M14.5 12h6M17.5 9v6')],
  'vol-less': [...speaker, path('M14.5 12h6')],
  music: [path('M9 17.5V5.5l11-2v12'), circle(6.5, 17.5, 2.5), circle(17.5, 15.5, 2.5)],
  mail: [rect(3, 5.5, 18, 13, 2), path('M3.5 7l8.5 6.5L20.5 7')],
  Calc: [rect(5, 2.5, 14, 19, 2), rect(7.5, 5, 9, 4, 0.8), path('M8.5 13h.01M12 13h.01M15.5 13h.01M8.5 17h.01M12 17h.01M15.5 17h.01')],
  computer: [rect(3, 4, 18, 12, 1.5), path('M9 20h6M12 16v4')],
  Browser: [circle(12, 12, 9), path('M3 12h18M12 3c2.5 2.6 3.7 5.6 3.7 9s-1.2 6.4-3.7 9c-2.5-2.6-3.7-5.6-3.7-9S9.5 5.6 12 3z')],
  // Key lighting; the decorative areas below take the same drawings with their number.
  mode: lighting.mode,
  Color: lighting.color,
  'm-bri-plus': lighting['bri-plus'],
  'm-bri-less': lighting['bri-less'],
  'spd-plus': lighting['spd-plus'],
  'spd-less': lighting['spd-less'],
  'm-prev': lighting.prev,
  'on-off': lighting['on-off'],
  dir: lighting.dir,
  ...Object.fromEntries(
    [1, 2, 3].flatMap((n) =>
      Object.entries(lighting).map(([name, shapes]) => [`d${n}-${name}`, [...shapes.filter((s) => s.tag !== 'text'), ...digitMark(n)]]),
    ),
  ),
  // Keyboard control.
  reset: [path('M19.5 12a7.5 7.5 0 1 1-2.2-5.3'), path('M19.5 4v4h-4')],
  win: winPanes,
  mac: [path('M9 9V6.5a2.5 2.5 0 1 0-2.5 2.5H17.5A2.5 2.5 0 1 0 15 6.5V17.5a2.5 2.5 0 1 0 2.5-2.5H6.5A2.5 2.5 0 1 0 9 17.5z')],
  'adj.svg': [circle(12, 12, 7), circle(12, 12, 2, true), path('M12 2v4M12 18v4M2 12h4M18 12h4')],
  ...Object.fromEntries([1, 2, 3, 4].map((n) => [`config${n}`, [...layers, ...digitMark(n)]])),
  lockwin: [rect(3, 3, 5.5, 5.5, 0.6), rect(10, 3, 5.5, 5.5, 0.6), rect(3, 10, 5.5, 5.5, 0.6), ...lockBody],
  // Mouse.
  'm-free': [...mouseBody],
  'm-left': mouseLeft,
  'm-right': mouseRight,
  'm-middle': mouseMiddle,
  'm-forward': [rect(2.5, 5, 9, 14, 4.5), path('M7 5v5'), arrow('r', 18, 12)],
  'm-back': [rect(12.5, 5, 9, 14, 4.5), path('M17 5v5'), arrow('l', 6, 12)],
  'm-mlx': [rect(12.5, 5, 9, 14, 4.5), arrow('l', 6, 12)],
  'm-mrx': [rect(2.5, 5, 9, 14, 4.5), arrow('r', 18, 12)],
  'm-muy': [rect(7.5, 9, 9, 13, 4.5), arrow('u', 12, 4.5, 2.5)],
  'm-mdy': [rect(7.5, 2, 9, 13, 4.5), arrow('d', 12, 19.5, 2.5)],
  'm-whf': [rect(6, 3, 12, 18, 6), rect(10.5, 6, 3, 6, 1.5), arrow('u', 12, 17, 2)],
  'm-whb': [rect(6, 3, 12, 18, 6), rect(10.5, 6, 3, 6, 1.5), arrow('d', 12, 17, 2)],
  // Wireless.
  'reset-data': [path('M5 7.5l9 8-4.5 4V3L14 7l-9 8'), path('M16 15l5 5M21 15l-5 5')],
  battery: [rect(2, 7, 17, 10, 2), path('M21.5 10.5v3M5 10v4M7.5 10v4')],
  // Xbox-layout gamepad.
  A: badge('A'),
  B: badge('B'),
  X: badge('X'),
  Y: badge('Y'),
  star: [rect(3, 7, 18, 10, 5), path('M9 10.5h6M9 13.5h6')],
  select: [rect(3, 7, 18, 10, 5), rect(8, 9.5, 5, 4, 0.6), rect(11, 11, 5, 4, 0.6)],
  menu: [circle(12, 12, 9), path('M8 9h8M8 12h8M8 15h8')],
  'Button-up': [...pad, path('M10 8l2-2.5L14 8z', true)],
  'Button-down': [...pad, path('M10 16l2 2.5 2-2.5z', true)],
  'Button-left': [...pad, path('M8 10l-2.5 2L8 14z', true)],
  'Button-right': [...pad, path('M16 10l2.5 2-2.5 2z', true)],
  LB: capsule('LB'),
  RB: capsule('RB'),
  LT: [path('M5 19V10a6 6 0 0 1 6-6h2a6 6 0 0 1 6 6v9z'), text(12, 16, 7, 'LT')],
  RT: [path('M5 19V10a6 6 0 0 1 6-6h2a6 6 0 0 1 6 6v9z'), text(12, 16, 7, 'RT')],
  L: [...stick, text(20, 22.5, 8, 'L')],
  R: [...stick, text(20, 22.5, 8, 'R')],
  ...Object.fromEntries(
    (['L', 'R'] as const).flatMap((side) =>
      (['up', 'down', 'left', 'right'] as const).map((dir) => {
        const d = ({ up: 'u', down: 'd', left: 'l', right: 'r' } as const)[dir]
        return [`${side}-${dir}`, [circle(12, 12, 9), arrow(d, 12, 12, 3.5), text(20.5, 22.5, 7, side)]]
      }),
    ),
  ),
  // Knob, screen and combination faces.
  knob: [circle(12, 12, 8.5), path('M12 5.5v4')],
  screen: [rect(3, 5, 18, 14, 2), path('M7 15l3.5-4 3 3 2-2 1.5 3')],
  combine: [rect(3, 3, 11, 11, 2), rect(10, 10, 11, 11, 2)],
}

// Generic joystick codes are named after their function (GP_1, GP_XL and so on); their glyph is
// that name, shortened, in a capsule.
for (const name of [
  ...Array.from({ length: 12 }, (_, i) => `GP_${i + 1}`),
  'GP_DIR_UP', 'GP_DIR_DOWN', 'GP_DIR_LEFT', 'GP_DIR_RIGHT', 'GP_E', 'GP_A', 'GP_R', 'GP_T', 'GP_TH',
  'GP_XL', 'GP_XR', 'GP_YU', 'GP_YD', 'GP_ZU', 'GP_ZD', 'GP_ZFR', 'GP_ZRR', 'GP_XFR', 'GP_XRR', 'GP_YFR', 'GP_YRR',
]) {
  const dir = /^GP_DIR_(UP|DOWN|LEFT|RIGHT)$/.exec(name)
  glyphs[name] = dir
    ? [...pad, arrow(({ UP: 'u', DOWN: 'd', LEFT: 'l', RIGHT: 'r' } as const)[dir[1] as 'UP'], 12, 12, 3)]
    : capsule(name.slice(3))
}

export function hasGlyph(name: string): boolean {
  return Object.prototype.hasOwnProperty.call(glyphs, name)
}
