// Sizes the interface to the window: the root font size and the px2rem / px2vw directives.
import type { Directive } from 'vue'
import { debounce } from './idle'

export function rootFontSize(width: number, zoom = 1): number {
  const z = zoom > 0 && Number.isFinite(zoom) ? zoom : 1
  const size = (16 * (width / 1920)) / z
  return Math.min(24, Math.max(12, size))
}

function currentZoom(): number {
  // The web view reports no zoom factor directly; the outer/inner width ratio follows page zoom.
  const outer = window.outerWidth
  const inner = window.innerWidth
  const zoom = outer > 0 && inner > 0 ? outer / inner : 1
  return zoom >= 0.25 && zoom <= 5 ? zoom : 1
}

export function applyRootFontSize(): void {
  document.documentElement.style.fontSize = `${rootFontSize(window.innerWidth, currentZoom())}px`
}

// Computes once and again, debounced by 200 ms, whenever the window width changes.
export function startRootFontScaling(): () => void {
  applyRootFontSize()
  let width = window.innerWidth
  const onResize = debounce(() => {
    if (window.innerWidth === width) return
    width = window.innerWidth
    applyRootFontSize()
  }, 200)
  window.addEventListener('resize', onResize)
  return () => {
    onResize.cancel()
    window.removeEventListener('resize', onResize)
  }
}

const PIXELS = /^\d+(\.\d+)?(px)?$/

const hyphenate = (name: string) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)
const round5 = (n: number) => String(Number(n.toFixed(5)))

export function convertStyle(style: Record<string, unknown>, unit: 'rem' | 'vw'): Record<string, string> {
  const out: Record<string, string> = {}
  for (const [name, value] of Object.entries(style ?? {})) {
    const text = String(value)
    const numeric = typeof value === 'number' || PIXELS.test(text)
    if (!numeric) {
      out[hyphenate(name)] = text
      continue
    }
    const px = Number.parseFloat(text)
    out[hyphenate(name)] = unit === 'rem' ? `${round5(px / 16)}rem` : `${round5((px / 1920) * 100)}vw`
  }
  return out
}

type StyleValue = Record<string, unknown> | (() => Record<string, unknown>) | { value: Record<string, unknown> }

function resolve(value: StyleValue): Record<string, unknown> {
  if (typeof value === 'function') return value()
  if (value && typeof value === 'object' && 'value' in value && typeof value.value === 'object') {
    return value.value as Record<string, unknown>
  }
  return value as Record<string, unknown>
}

function apply(el: HTMLElement, value: StyleValue, unit: 'rem' | 'vw') {
  for (const [name, v] of Object.entries(convertStyle(resolve(value), unit))) el.style.setProperty(name, v)
}

export const px2rem: Directive<HTMLElement, StyleValue> = {
  mounted: (el, binding) => apply(el, binding.value, 'rem'),
  updated: (el, binding) => apply(el, binding.value, 'rem'),
}

const resizeHandlers = new WeakMap<HTMLElement, () => void>()

export const px2vw: Directive<HTMLElement, StyleValue> = {
  mounted(el, binding) {
    apply(el, binding.value, 'vw')
    const handler = () => apply(el, binding.value, 'vw')
    resizeHandlers.set(el, handler)
    window.addEventListener('resize', handler)
  },
  updated: (el, binding) => {
    apply(el, binding.value, 'vw')
    const old = resizeHandlers.get(el)
    if (old) window.removeEventListener('resize', old)
    const handler = () => apply(el, binding.value, 'vw')
    resizeHandlers.set(el, handler)
    window.addEventListener('resize', handler)
  },
  unmounted(el) {
    const handler = resizeHandlers.get(el)
    if (handler) window.removeEventListener('resize', handler)
    resizeHandlers.delete(el)
  },
}
