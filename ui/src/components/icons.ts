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
}

export function hasIcon(name: string): boolean {
  return Object.prototype.hasOwnProperty.call(icons, name)
}
