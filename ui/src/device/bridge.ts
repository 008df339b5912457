// The page's link to the host: calls by name with replies, events, and progress tied to a call.
// In the native window it goes through the web view's message handler; in a browser through a
// WebSocket that carries the per-launch token (see bridgeToken).
//
// A failed call rejects with an Error carrying the host's message, or with the plain string
// "timeout" when the keyboard did not answer.

import { chosenFileOf } from './chosenFiles'

export type ProgressFn = (progress: unknown) => void
export type EventFn = (payload: any) => void

export interface CallOptions {
  onProgress?: ProgressFn
}

export interface Bridge {
  readonly mode: 'native' | 'browser' | 'test'
  call<T = unknown>(method: string, params?: unknown[] | unknown, options?: CallOptions): Promise<T>
  on(event: string, fn: EventFn): () => void
}

interface Message {
  id?: number
  ok?: boolean
  result?: unknown
  error?: string | { message?: string; [key: string]: unknown }
  event?: string
  payload?: any
}

interface Transport {
  send(message: { id: number; method: string; params: unknown[] }): void
}

interface Pending {
  resolve: (value: any) => void
  reject: (reason: unknown) => void
  onProgress?: ProgressFn
}

function toBase64(bytes: Uint8Array): string {
  let text = ''
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  }
  return btoa(text)
}

// Binary parameters: a file the host keeps (see chosenFiles) goes as {"$file": id}; otherwise the
// first Uint8Array travels as raw bytes where the transport allows it, marked {"$bytes": true} in
// the JSON; any others as Base64 text.
// A field of a record parameter (a file in {data, ...}) is treated the same way, one level deep.
export function splitBinary(params: unknown[], allowRaw: boolean): { params: unknown[]; raw: Uint8Array | null } {
  let raw: Uint8Array | null = null
  const isBinary = (v: unknown): v is Uint8Array | ArrayBuffer => v instanceof Uint8Array || v instanceof ArrayBuffer
  const carry = (v: Uint8Array | ArrayBuffer): unknown => {
    const bytes = v instanceof ArrayBuffer ? new Uint8Array(v) : v
    const kept = chosenFileOf(bytes)
    if (kept) return { $file: kept }
    if (allowRaw && !raw) {
      raw = bytes
      return { $bytes: true }
    }
    return toBase64(bytes)
  }
  const mapped = params.map((p) => {
    if (isBinary(p)) return carry(p)
    if (p === null || typeof p !== 'object' || Array.isArray(p)) return p
    const fields = Object.entries(p as Record<string, unknown>)
    if (!fields.some(([, v]) => isBinary(v))) return p
    return Object.fromEntries(fields.map(([k, v]) => [k, isBinary(v) ? carry(v) : v]))
  })
  return { params: mapped, raw }
}

// Builds a bridge over a transport factory; the factory receives the dispatcher for incoming messages.
export function createBridge(
  mode: Bridge['mode'],
  makeTransport: (dispatch: (message: Message) => void, closed: () => void) => Transport,
): Bridge {
  const listeners = new Map<string, Set<EventFn>>()
  const pending = new Map<number, Pending>()
  let nextId = 1

  const emit = (event: string, payload: unknown) => {
    for (const fn of [...(listeners.get(event) ?? [])]) {
      try {
        fn(payload)
      } catch (e) {
        console.error(e)
      }
    }
  }

  const dispatch = (message: Message) => {
    if (message && typeof message.event === 'string') {
      if (message.event === 'progress') {
        const call = pending.get(message.payload?.id)
        call?.onProgress?.(message.payload.progress)
      }
      emit(message.event, message.payload)
      return
    }
    const id = message?.id
    if (id === undefined) return
    const call = pending.get(id)
    if (!call) return
    pending.delete(id)
    if (message.ok) call.resolve(message.result)
    else if (typeof message.error === 'string') call.reject(message.error)
    else call.reject(Object.assign(new Error(message.error?.message ?? 'error'), message.error ?? {}))
  }

  const closed = () => {
    for (const [id] of pending) dispatch({ id, ok: false, error: { message: 'The connection to Quorvex was lost' } })
    emit('bridgeClosed', {})
  }

  const transport = makeTransport(dispatch, closed)

  return {
    mode,
    call<T>(method: string, params: unknown[] | unknown = [], options: CallOptions = {}): Promise<T> {
      const id = nextId++
      return new Promise<T>((resolve, reject) => {
        pending.set(id, { resolve, reject, onProgress: options.onProgress })
        transport.send({ id, method, params: Array.isArray(params) ? params : [params] })
      })
    },
    on(event: string, fn: EventFn) {
      if (!listeners.has(event)) listeners.set(event, new Set())
      listeners.get(event)!.add(fn)
      return () => {
        listeners.get(event)?.delete(fn)
      }
    },
  }
}

interface NativeHandler {
  postMessage(text: string): Promise<string>
}

function nativeHandler(): NativeHandler | undefined {
  return (window as any).webkit?.messageHandlers?.quorvex
}

function nativeBridge(handler: NativeHandler): Bridge {
  return createBridge('native', (dispatch) => {
    ;(window as any).__quorvexDispatch = (text: string) => dispatch(JSON.parse(text))
    return {
      send(message) {
        // WebKit hands script messages to the window as plain values (a typed array arrives as a
        // record of numbers), so bytes go as Base64 text here.
        const { params } = splitBinary(message.params, false)
        handler
          .postMessage(JSON.stringify({ ...message, params }))
          .then((text) => dispatch(JSON.parse(text)))
          .catch((e: any) => dispatch({ id: message.id, ok: false, error: { message: String(e?.message ?? e) } }))
      },
    }
  })
}

const TOKEN_KEY = 'quorvex-token'

// The bridge's token: from a one-time code in the address ("#code=...", how the host starts a
// browser, since a browser's command line is visible to every local user), which is traded once
// with the host; from the address itself ("#token=...", the address the host prints); or kept from
// earlier in this tab, so that reloading keeps working after the code is spent.
export async function bridgeToken(): Promise<string> {
  const hash = new URLSearchParams(location.hash.slice(1))
  const code = hash.get('code')
  if (code) {
    // The spent code leaves the address bar, so that a reload does not try it again.
    history.replaceState(history.state, '', location.pathname + location.search)
    try {
      const res = await fetch('/__token', {
        method: 'POST',
        body: code,
        headers: { 'Content-Type': 'text/plain' },
        cache: 'no-store',
      })
      if (res.ok) {
        const token = (await res.text()).trim()
        sessionStorage.setItem(TOKEN_KEY, token)
        return token
      }
    } catch {
      // falls back to a token kept from earlier; the bridge then reports the closed connection
    }
  }
  const fromHash = hash.get('token')
  if (fromHash) sessionStorage.setItem(TOKEN_KEY, fromHash)
  return fromHash ?? sessionStorage.getItem(TOKEN_KEY) ?? ''
}

function socketBridge(): Bridge {
  return createBridge('browser', (dispatch, closed) => {
    const queue: (string | Uint8Array)[] = []
    let socket: WebSocket | null = null
    void bridgeToken().then((token) => {
      const ws = new WebSocket(`ws://${location.host}/__bridge?token=${encodeURIComponent(token)}`)
      ws.binaryType = 'arraybuffer'
      ws.onopen = () => {
        for (const frame of queue.splice(0)) ws.send(frame as any)
      }
      ws.onmessage = (e) => dispatch(JSON.parse(typeof e.data === 'string' ? e.data : new TextDecoder().decode(e.data)))
      ws.onclose = closed
      socket = ws
    })
    const sendFrame = (frame: string | Uint8Array) =>
      socket?.readyState === WebSocket.OPEN ? socket.send(frame as any) : queue.push(frame)
    return {
      send(message) {
        const { params, raw } = splitBinary(message.params, true)
        const text = JSON.stringify({ ...message, params })
        if (!raw) return sendFrame(text)
        // [JSON length, 4 bytes big-endian][JSON][raw bytes]
        const bytes: Uint8Array = raw
        const json = new TextEncoder().encode(text)
        const frame = new Uint8Array(4 + json.length + bytes.length)
        new DataView(frame.buffer).setUint32(0, json.length)
        frame.set(json, 4)
        frame.set(bytes, 4 + json.length)
        sendFrame(frame)
      },
    }
  })
}

let current: Bridge | null = null

// The application's one bridge, made on first use (tests install their own with setBridge).
export function bridge(): Bridge {
  if (!current) {
    const handler = nativeHandler()
    current = handler ? nativeBridge(handler) : socketBridge()
  }
  return current
}

export function setBridge(value: Bridge | null): void {
  current = value
}
