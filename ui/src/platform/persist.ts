// Pinia plug-in: a store that declares `persist: { paths }` is restored from page storage under
// its id at creation and saved there as JSON after every change.
import type { PiniaPluginContext } from 'pinia'
import { getItem, setItem } from './pageStorage'

declare module 'pinia' {
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  export interface DefineStoreOptionsBase<S, Store> {
    persist?: { paths: string[] }
  }
}

function pick(state: Record<string, unknown>, paths: string[]): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  for (const path of paths) out[path] = state[path]
  return out
}

export function persistPlugin({ store, options }: PiniaPluginContext): void {
  const persist = options.persist
  if (!persist) return
  const stored = getItem(store.$id)
  if (stored) {
    try {
      const value = JSON.parse(stored)
      if (value && typeof value === 'object') store.$patch(pick(value, persist.paths.filter((p) => p in value)) as Record<string, any>)
    } catch (e) {
      console.error(`stored state of "${store.$id}" is not valid JSON; using the defaults`, e)
    }
  }
  store.$subscribe(
    (_mutation, state) => {
      setItem(store.$id, JSON.stringify(pick(state as Record<string, unknown>, persist.paths))).catch((e) =>
        console.error(e),
      )
    },
    { detached: true, flush: 'sync' },
  )
}
