// A small GIF89a writer for the tests: 256-colour frames from a function of (frame, x, y) giving a
// palette index, compressed as a real encoder does (LZW with codes widening from 9 to 12 bits and a
// clear code when the table is full), so that file sizes and the decoder's work are a real GIF's.

// Palette entry i: a fixed spread of colours, so that neighbouring indices differ clearly.
export function paletteColour(i) {
  return [(i * 53) & 0xff, (i * 97 + 40) & 0xff, (i * 151 + 80) & 0xff]
}

// Appends bytes to a growing buffer.
class Writer {
  constructor(size = 1 << 16) {
    this.bytes = new Uint8Array(size)
    this.length = 0
  }

  byte(b) {
    if (this.length === this.bytes.length) {
      const bigger = new Uint8Array(this.bytes.length * 2)
      bigger.set(this.bytes)
      this.bytes = bigger
    }
    this.bytes[this.length++] = b
  }

  all(list) {
    for (const b of list) this.byte(b)
  }

  result() {
    return Buffer.from(this.bytes.buffer, 0, this.length)
  }
}

// The code table, shared by every frame: a (prefix code, index) pair is in the current table when
// its stamp is the table's generation; a clear starts a new generation instead of emptying it.
const codes = new Uint16Array(4096 * 256)
const stamps = new Uint32Array(4096 * 256)
let generation = 0

// The frame's LZW stream (minimum code size 8), cut into sub-blocks of at most 255 bytes, with the
// block terminator.
function imageData(out, indices) {
  const block = new Uint8Array(255)
  let filled = 0
  const flush = () => {
    out.byte(filled)
    for (let i = 0; i < filled; i++) out.byte(block[i])
    filled = 0
  }
  const emit = (b) => {
    block[filled++] = b
    if (filled === 255) flush()
  }
  const CLEAR = 256
  const END = 257
  let buffer = 0
  let bits = 0
  let width = 9
  const put = (code) => {
    buffer |= code << bits
    bits += width
    while (bits >= 8) {
      emit(buffer & 0xff)
      buffer >>>= 8
      bits -= 8
    }
  }
  let next = END + 1
  generation++
  put(CLEAR)
  let prefix = indices[0]
  for (let i = 1; i < indices.length; i++) {
    const k = indices[i]
    const key = (prefix << 8) | k
    if (stamps[key] === generation) {
      prefix = codes[key]
      continue
    }
    put(prefix)
    if (next === 4096) {
      // The table is full: start again from single indices.
      put(CLEAR)
      next = END + 1
      width = 9
      generation++
    } else {
      if (next >= 1 << width) width++
      codes[key] = next++
      stamps[key] = generation
    }
    prefix = k
  }
  put(prefix)
  put(END)
  if (bits > 0) emit(buffer & 0xff)
  if (filled > 0) flush()
  out.byte(0)
}

const le16 = (v) => [v & 0xff, (v >> 8) & 0xff]

// {width, height, frames, delayCs (hundredths of a second), pixel(frame, x, y) -> 0..255}
export function makeGif({ width, height, frames, delayCs = 4, pixel }) {
  const out = new Writer()
  out.all([...Buffer.from('GIF89a'), ...le16(width), ...le16(height), 0xf7, 0, 0])
  for (let i = 0; i < 256; i++) out.all(paletteColour(i))
  // Loop for ever.
  out.all([0x21, 0xff, 11, ...Buffer.from('NETSCAPE2.0'), 3, 1, 0, 0, 0])
  const indices = new Uint8Array(width * height)
  for (let f = 0; f < frames; f++) {
    out.all([0x21, 0xf9, 4, 0x04, ...le16(delayCs), 0, 0])
    out.all([0x2c, 0, 0, 0, 0, ...le16(width), ...le16(height), 0])
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) indices[y * width + x] = pixel(f, x, y) & 0xff
    out.byte(8)
    imageData(out, indices)
  }
  out.byte(0x3b)
  return out.result()
}
