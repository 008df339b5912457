// The host's page storage (kept by the host, shared by every running copy). Values are read once
// at start into a cache so that the stores and the language can be restored synchronously; writes
// go to the cache and to the host.
import { bridge } from '@/device/bridge'

export interface StorageBackend {
  items(): Promise<Record<string, string>>
  getItem(key: string): Promise<string | null>
  setItem(key: string, value: string): Promise<unknown>
  removeItem(key: string): Promise<unknown>
}

const bridgeBackend: StorageBackend = {
  async items() {
    const raw = await bridge().call<unknown>('storage.items')
    if (Array.isArray(raw)) {
      // [{key, value}] or [[key, value]]
      const out: Record<string, string> = {}
      for (const entry of raw as any[]) {
        if (Array.isArray(entry)) out[String(entry[0])] = String(entry[1])
        else if (entry && typeof entry.key === 'string') out[entry.key] = String(entry.value)
      }
      return out
    }
    return (raw ?? {}) as Record<string, string>
  },
  getItem: (key) => bridge().call<string | null>('storage.getItem', [key]),
  setItem: (key, value) => bridge().call('storage.setItem', [key, value]),
  removeItem: (key) => bridge().call('storage.removeItem', [key]),
}

let backend: StorageBackend = bridgeBackend
const cache = new Map<string, string>()

export function setStorageBackend(value: StorageBackend | null): void {
  backend = value ?? bridgeBackend
  cache.clear()
}

export async function loadPageStorage(): Promise<void> {
  try {
    const items = await backend.items()
    cache.clear()
    for (const [key, value] of Object.entries(items)) cache.set(key, String(value))
  } catch (e) {
    console.error('page storage could not be read:', e)
  }
}

export function getItem(key: string): string | null {
  return cache.has(key) ? cache.get(key)! : null
}

// Reads the host's current value, bypassing the cache (another copy may have written it).
export async function fetchItem(key: string): Promise<string | null> {
  const value = await backend.getItem(key)
  if (value === null || value === undefined) cache.delete(key)
  else cache.set(key, String(value))
  return value ?? null
}

export function setItem(key: string, value: string): Promise<unknown> {
  cache.set(key, value)
  return backend.setItem(key, value)
}

export function removeItem(key: string): Promise<unknown> {
  cache.delete(key)
  return backend.removeItem(key)
}

// A backend kept in memory, for tests and for a page that runs without a host.
export function memoryBackend(initial: Record<string, string> = {}): StorageBackend & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial))
  return {
    data,
    async items() {
      return Object.fromEntries(data)
    },
    async getItem(key) {
      return data.get(key) ?? null
    },
    async setItem(key, value) {
      data.set(key, value)
    },
    async removeItem(key) {
      data.delete(key)
    },
  }
}
