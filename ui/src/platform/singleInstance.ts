// One running copy at a time: a heartbeat in page storage, refreshed every 500 ms; a copy that
// finds a heartbeat younger than 5000 ms warns and closes instead of starting.
import { t } from '@/i18n'
import type { MessageKey } from '@/locales'
import { fetchItem, removeItem, setItem } from './pageStorage'

export const RUNNING_KEY = 'kwlo-web-running'
export const FRESH_MS = 5000
export const HEARTBEAT_MS = 500
export const CLOSE_DELAY_MS = 3000
// Catalogue key of the warning a second copy shows before it closes.
export const SECOND_COPY_KEY: MessageKey = 'secondCopyWarning'

export function isHeartbeatFresh(stored: string | null, now: number): boolean {
  if (stored === null || stored === '') return false
  const then = Number(stored)
  return Number.isFinite(then) && now - then < FRESH_MS
}

export interface InstanceHooks {
  warn(text: string): void
  close(): void
  now?: () => number
}

// Resolves true when this copy may start (and the heartbeat runs), false for a second copy.
export async function checkSingleInstance(hooks: InstanceHooks): Promise<boolean> {
  const now = hooks.now ?? Date.now
  let stored: string | null = null
  try {
    stored = await fetchItem(RUNNING_KEY)
  } catch (e) {
    console.error(e)
  }
  if (isHeartbeatFresh(stored, now())) {
    hooks.warn(t(SECOND_COPY_KEY))
    setTimeout(() => {
      console.log('window.close')
      hooks.close()
    }, CLOSE_DELAY_MS)
    return false
  }
  const beat = () => setItem(RUNNING_KEY, String(now())).catch((e) => console.error('更新状态失败：', e))
  beat()
  const timer = setInterval(beat, HEARTBEAT_MS)
  // "pagehide", not "beforeunload": browsers skip beforeunload on several ways of closing a page
  // (headless Chromium closing a tab, for one), and a heartbeat left behind would turn a copy
  // started within 5 s into a refused second copy.
  window.addEventListener('pagehide', () => {
    clearInterval(timer)
    removeItem(RUNNING_KEY).catch(() => undefined)
  })
  return true
}
