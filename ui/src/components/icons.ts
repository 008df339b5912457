// Line pictograms for the menu and the left column, drawn on a 24 x 24 grid with a round-capped
// stroke in the text colour. Each icon is a short list of shapes so the set stays readable here.
export type IconShape =
  // knockout: drawn in the background colour, over a filled shape.
  | { tag: 'path'; d: string; knockout?: boolean }
  | { tag: 'circle'; cx: number; cy: number; r: number; fill?: boolean }
  | { tag: 'rect'; x: number; y: number; width: number; height: number; rx: number }

const path = (d: string): IconShape => ({ tag: 'path', d })
const circle = (cx: number, cy: number, r: number, fill = false): IconShape => ({ tag: 'circle', cx, cy, r, fill })
const rect = (x: number, y: number, width: number, height: number, rx: number): IconShape => ({ tag: 'rect', x, y, width, height, rx })

export const icons: Record<string, IconShape[]> = {
  // Three sliders.
  adjustment: [path('M4 6h9M17 6h3M4 12h3M11 12h9M4 18h11M19 18h1'), circle(15, 6, 2), circle(9, 12, 2), circle(17, 18, 2)],
  lightbulb: [
    path('M9 17.5h6M10 21h4'),
    path('M12 3a6 6 0 0 0-3.6 10.8c.7.6 1.1 1.3 1.1 2.2v1.5h5V16c0-.9.4-1.6 1.1-2.2A6 6 0 0 0 12 3z'),
  ],
  // Case, two rows of key caps and the space bar.
  keyboard: [rect(2, 6, 20, 12, 2), path('M6 10h.01M9.3 10h.01M12.6 10h.01M15.9 10h.01M18.2 10h.01M7 14h.01M17 14h.01M10 14h4')],
  'grid-view': [rect(4, 4, 6.5, 6.5, 1.2), rect(13.5, 4, 6.5, 6.5, 1.2), rect(4, 13.5, 6.5, 6.5, 1.2), rect(13.5, 13.5, 6.5, 6.5, 1.2)],
  // Two branches and the arrow that merges one into the other.
  'git-pull-request': [
    circle(6, 6, 2.2),
    circle(6, 18, 2.2),
    circle(18, 18, 2.2),
    path('M6 8.2v7.6'),
    path('M18 15.8V9a2 2 0 0 0-2-2h-4.5M13.5 4.5 11 7l2.5 2.5'),
  ],
  // Hexagonal nut around a hub.
  'setting-1': [path('M12 2.8l8 4.6v9.2l-8 4.6-8-4.6V7.4z'), circle(12, 12, 3)],
  gamepad: [
    path('M7.5 7.5h9a4.5 4.5 0 0 1 4.5 4.5v1.2a3.8 3.8 0 0 1-6.9 2.2l-.7-.9h-2.8l-.7.9A3.8 3.8 0 0 1 3 13.2V12a4.5 4.5 0 0 1 4.5-4.5z'),
    path('M7.5 10.5v3M6 12h3M15.5 11h.01M17.5 13h.01'),
  ],
  // A screen with the broadcast arcs in its corner.
  screencast: [path('M3 8.5V6a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2h-6'), path('M3 20h.01M3 16a4 4 0 0 1 4 4M3 12a8 8 0 0 1 8 8')],
  music: [path('M9 17.5V5.5l11-2v12'), circle(6.5, 17.5, 2.5), circle(17.5, 15.5, 2.5)],
  // Two arrows chasing each other round a circle.
  refresh: [
    path('M19.5 12a7.5 7.5 0 0 1-13.4 4.6M4.5 12a7.5 7.5 0 0 1 13.4-4.6'),
    path('M18.5 3.5v4.2h-4.2M5.5 20.5v-4.2h4.2'),
  ],
  'arrow-right': [path('M9.5 6l6 6-6 6')],
  // The check marks of a list: filled for the chosen entry, an empty ring for the others.
  'check-circle': [circle(12, 12, 9, true), { tag: 'path', d: 'M8 12.3l2.7 2.7L16 9.7', knockout: true }],
  circle: [circle(12, 12, 9)],
  // Wireless display: the link in use and the battery.
  usb: [path('M12 21V4M12 4l-2.5 3M12 4l2.5 3M12 15l-4.5-3V9.5M12 17l4.5-3v-2.5'), circle(12, 19.5, 1.5, true), rect(6, 8, 3, 2, 0.3), circle(16.5, 10.5, 1.2)],
  'a-bluetooth-24g': [path('M5 9a10 10 0 0 1 14 0M7.5 12a6.5 6.5 0 0 1 9 0M10 15a3 3 0 0 1 4 0'), circle(12, 18, 1, true)],
  ...Object.fromEntries(
    ['a-Bluetooth-10', 'a-bluetooth-20', 'a-bluetooth-30'].map((name, i) => [
      name,
      [path('M7 7.5l10 9-5 4.5V3l5 4.5-10 9'), ...Array.from({ length: i + 1 }, (_, k) => circle(20, 5 + k * 3, 0.8, true))],
    ]),
  ),
  ...batteryIcons(),
  // The header's language picker: a globe with its meridian and two parallels.
  globe: [circle(12, 12, 9), path('M3 12h18M12 3c2.5 2.6 3.7 5.6 3.7 9s-1.2 6.4-3.7 9c-2.5-2.6-3.7-5.6-3.7-9S9.5 5.6 12 3z')],
  // Full-screen toggle: corners pointing out, and pointing in to leave.
  'fullscreen-enter': [path('M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5')],
  'fullscreen-exit': [path('M9 4v5H4M20 9h-5V4M15 20v-5h5M4 15h5v5')],
}

// A battery outline filled to its level; charging adds a bolt beside it.
function batteryIcons(): Record<string, IconShape[]> {
  const body = [rect(2, 7, 17, 10, 2), path('M21.5 10.5v3')]
  const levels: Record<string, number> = { battery: 0, 'battery-low': 1, 'battery-high': 3, 'battery-full': 5 }
  const out: Record<string, IconShape[]> = {}
  for (const [name, bars] of Object.entries(levels)) {
    const xs = Array.from({ length: bars }, (_, i) => 5 + i * 2.5)
    const bar = (x: number) => path(`M${x} 10v4`)
    out[name] = [...body, ...xs.map(bar)]
    // The bolt takes the middle of the battery; the bars beside it stay.
    const beside = xs.filter((x) => x < 9 || x > 14).map(bar)
    if (name !== 'battery') out[`${name}-Charge`] = [...body, ...beside, path('M12.5 8.5l-2.5 3.5h3l-2.5 3.5')]
  }
  return out
}

export function hasIcon(name: string): boolean {
  return Object.prototype.hasOwnProperty.call(icons, name)
}
