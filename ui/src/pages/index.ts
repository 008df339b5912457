// The device page's pages by menu key: pages/<menuKey>/index.vue fills the content area, and
// pages/<menuKey>/KeyboardView.vue, where a page has one, the keyboard view above it.
import type { Component } from 'vue'

const contents = import.meta.glob<{ default: Component }>('./*/index.vue', { eager: true })
const keyboardViews = import.meta.glob<{ default: Component }>('./*/KeyboardView.vue', { eager: true })

const keyOf = (path: string) => path.split('/')[1]

function byKey(modules: Record<string, { default: Component }>): Record<string, Component> {
  return Object.fromEntries(Object.entries(modules).map(([path, module]) => [keyOf(path), module.default]))
}

export const pageComponents: Readonly<Record<string, Component>> = byKey(contents)
export const keyboardViewComponents: Readonly<Record<string, Component>> = byKey(keyboardViews)

export function pageComponent(menuKey: string): Component | undefined {
  return pageComponents[menuKey]
}

export function keyboardViewComponent(menuKey: string): Component | undefined {
  return keyboardViewComponents[menuKey]
}
