// A small GIF89a writer for the tests: 256-colour frames from a function of (frame, x, y) giving a
// palette index. The LZW stream sends a clear code every CLEAR_EVERY pixels, so codes stay 9 bits
// wide and no code table is needed on this side; files are larger than a real encoder's, which
// does not matter here.
const CLEAR_EVERY = 128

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

// The frame's LZW stream, cut into sub-blocks of at most 255 bytes, with the block terminator.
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
  let buffer = 0
  let bits = 0
  const put = (code) => {
    buffer |= code << bits
    bits += 9
    while (bits >= 8) {
      emit(buffer & 0xff)
      buffer >>>= 8
      bits -= 8
    }
  }
  for (let i = 0; i < indices.length; i++) {
    if (i % CLEAR_EVERY === 0) put(256)
    put(indices[i])
  }
  put(257)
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
