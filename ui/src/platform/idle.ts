// Runs work when the page is idle: at the latest after `timeout` ms, or after 1 ms where idle
// callbacks do not exist.
export function runWhenIdle(fn: () => void, timeout = 3000): void {
  const w = globalThis as any
  if (typeof w.requestIdleCallback === 'function') w.requestIdleCallback(() => fn(), { timeout })
  else setTimeout(fn, 1)
}

export function debounce<A extends unknown[]>(fn: (...args: A) => void, ms: number): ((...args: A) => void) & { cancel(): void } {
  let timer: ReturnType<typeof setTimeout> | undefined
  const wrapped = (...args: A) => {
    if (timer !== undefined) clearTimeout(timer)
    timer = setTimeout(() => {
      timer = undefined
      fn(...args)
    }, ms)
  }
  wrapped.cancel = () => {
    if (timer !== undefined) clearTimeout(timer)
    timer = undefined
  }
  return wrapped
}
