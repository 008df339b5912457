// An in-memory sdk for tests: answers each operation from a table of handlers, records every
// call in order, and lets the test raise device events.
import type { EventFn } from './bridge'
import { operationNames, type DeviceSdk, type OperationName } from './sdk'

export interface FakeCall {
  name: OperationName
  args: unknown[]
}

export type FakeHandlers = Partial<Record<OperationName, (...args: any[]) => unknown>>

export interface FakeSdk extends DeviceSdk {
  calls: FakeCall[]
  handlers: FakeHandlers
  emit(event: string, payload?: unknown): void
  // Names of the calls made so far, in order.
  names(): OperationName[]
}

export function createFakeSdk(handlers: FakeHandlers = {}): FakeSdk {
  const listeners = new Map<string, Set<EventFn>>()
  const fake: Record<string, unknown> = {
    calls: [] as FakeCall[],
    handlers,
    on(event: string, fn: EventFn) {
      if (!listeners.has(event)) listeners.set(event, new Set())
      listeners.get(event)!.add(fn)
      return () => listeners.get(event)?.delete(fn)
    },
    off(event: string, fn?: EventFn) {
      if (fn) listeners.get(event)?.delete(fn)
      else listeners.delete(event)
    },
    emit(event: string, payload?: unknown) {
      for (const fn of [...(listeners.get(event) ?? [])]) fn(payload)
    },
    names() {
      return (fake.calls as FakeCall[]).map((c) => c.name)
    },
  }
  for (const name of operationNames) {
    fake[name] = async (...args: unknown[]) => {
      ;(fake.calls as FakeCall[]).push({ name, args })
      const handler = (fake.handlers as FakeHandlers)[name]
      if (!handler) throw new Error(`no answer for ${name}`)
      return handler(...args)
    }
  }
  return fake as unknown as FakeSdk
}
