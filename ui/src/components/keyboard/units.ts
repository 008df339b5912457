// Pixel sizes of the keyboard view and the palettes go through the interface scaling: the root
// font size follows the window width, so a length in rem keeps the drawing proportional.
import { KEY_UNIT_PX } from '@/model/keyGeometry'

export const rem = (px: number) => `${Number((px / 16).toFixed(5))}rem`
export const units = (keyUnits: number) => rem(keyUnits * KEY_UNIT_PX)
