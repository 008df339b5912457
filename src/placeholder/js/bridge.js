// The page's link to the host: calls by name with replies, events, and progress tied to a call.
// In the native window it goes through the web view's message handler; in a browser through a
// WebSocket that carries the per-launch token from the address ("#token=...").
//
//   import { bridge } from './bridge.js';
//   const info = await bridge.call('getDevicesInfo');
//   bridge.on('usbChange', payload => ...);
//   await bridge.call('flash', [bytes], { onProgress: p => ... });   // Uint8Array crosses as binary
//
// A failed call rejects with an Error carrying the host's message, or with the plain string
// "timeout" when the keyboard did not answer.

const listeners = new Map();
const pending = new Map();
let nextId = 1;

function dispatch(message) {
  if (message && typeof message.event === 'string') {
    if (message.event === 'progress') {
      const call = pending.get(message.payload?.id);
      if (call?.onProgress) call.onProgress(message.payload.progress);
    }
    for (const fn of listeners.get(message.event) ?? []) {
      try { fn(message.payload); } catch (e) { console.error(e); }
    }
    return;
  }
  const call = pending.get(message?.id);
  if (!call) return;
  pending.delete(message.id);
  if (message.ok) call.resolve(message.result);
  else if (typeof message.error === 'string') call.reject(message.error);
  else call.reject(Object.assign(new Error(message.error?.message ?? 'error'), message.error ?? {}));
}

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// Binary parameters: the first Uint8Array travels as raw bytes where the transport allows it,
// marked {"$bytes": true} in the JSON; any others as Base64 text. A field of a record parameter
// (a file in {data, ...}) is treated the same way, one level deep.
function splitBinary(params, allowRaw) {
  let raw = null;
  const isBinary = v => v instanceof Uint8Array || v instanceof ArrayBuffer;
  const carry = v => {
    const bytes = v instanceof ArrayBuffer ? new Uint8Array(v) : v;
    if (allowRaw && !raw) { raw = bytes; return { $bytes: true }; }
    return toBase64(bytes);
  };
  const mapped = params.map(p => {
    if (isBinary(p)) return carry(p);
    if (p === null || typeof p !== 'object' || Array.isArray(p)) return p;
    const fields = Object.entries(p);
    if (!fields.some(([, v]) => isBinary(v))) return p;
    return Object.fromEntries(fields.map(([k, v]) => [k, isBinary(v) ? carry(v) : v]));
  });
  return { params: mapped, raw };
}

function nativeTransport(handler) {
  window.__quorvexDispatch = text => dispatch(JSON.parse(text));
  return {
    send(message) {
      // WebKit hands the window's script messages over as plain values: bytes go as Base64 text.
      const { params } = splitBinary(message.params, false);
      handler.postMessage(JSON.stringify({ ...message, params }))
        .then(text => dispatch(JSON.parse(text)))
        .catch(e => dispatch({ id: message.id, ok: false, error: { message: String(e?.message ?? e) } }));
    },
  };
}

function socketTransport() {
  const fromHash = new URLSearchParams(location.hash.slice(1)).get('token');
  if (fromHash) sessionStorage.setItem('quorvex-token', fromHash);
  const token = fromHash ?? sessionStorage.getItem('quorvex-token') ?? '';
  const queue = [];
  const socket = new WebSocket(`ws://${location.host}/__bridge?token=${encodeURIComponent(token)}`);
  socket.binaryType = 'arraybuffer';
  socket.onopen = () => { for (const frame of queue.splice(0)) socket.send(frame); };
  socket.onmessage = e => dispatch(JSON.parse(typeof e.data === 'string' ? e.data : new TextDecoder().decode(e.data)));
  socket.onclose = () => {
    for (const [id] of pending) dispatch({ id, ok: false, error: { message: 'The connection to Quorvex was lost' } });
    for (const fn of listeners.get('bridgeClosed') ?? []) fn({});
  };
  const sendFrame = frame => (socket.readyState === WebSocket.OPEN ? socket.send(frame) : queue.push(frame));
  return {
    send(message) {
      const { params, raw } = splitBinary(message.params, true);
      const text = JSON.stringify({ ...message, params });
      if (!raw) return sendFrame(text);
      // [JSON length, 4 bytes big-endian][JSON][raw bytes]
      const json = new TextEncoder().encode(text);
      const frame = new Uint8Array(4 + json.length + raw.length);
      new DataView(frame.buffer).setUint32(0, json.length);
      frame.set(json, 4);
      frame.set(raw, 4 + json.length);
      sendFrame(frame);
    },
  };
}

const handler = window.webkit?.messageHandlers?.quorvex;
const transport = handler ? nativeTransport(handler) : socketTransport();

export const bridge = {
  mode: handler ? 'native' : 'browser',
  call(method, params = [], options = {}) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, onProgress: options.onProgress });
      transport.send({ id, method, params: Array.isArray(params) ? params : [params] });
    });
  },
  on(event, fn) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(fn);
    return () => listeners.get(event).delete(fn);
  },
};
