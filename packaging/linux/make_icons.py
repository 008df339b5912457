#!/usr/bin/env python3
"""Draws the Quorvex application icon (a ring with a tail on a dark rounded square) as PNG files in
the sizes the desktop needs. Pure Python, no image library: run it again after changing the drawing.

    packaging/linux/make_icons.py OUTPUT_DIR [SIZE...]
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = [16, 24, 32, 48, 64, 256]
BACKGROUND = (27, 31, 42)
RING = (0, 208, 200)


def coverage(size, x, y):
    """Colour of one pixel, 4x4 supersampled: RGBA."""
    acc = [0.0, 0.0, 0.0, 0.0]
    n = 4
    for sy in range(n):
        for sx in range(n):
            u = (x + (sx + 0.5) / n) / size * 2 - 1
            v = (y + (sy + 0.5) / n) / size * 2 - 1
            # rounded square
            r = 0.28
            qx, qy = max(abs(u) - (1 - r), 0), max(abs(v) - (1 - r), 0)
            if math.hypot(qx, qy) > r:
                continue
            colour = BACKGROUND
            d = math.hypot(u, v + 0.04)
            if 0.38 <= d <= 0.62:
                colour = RING
            # the tail of the Q, a bar towards the lower right
            tu, tv = u - 0.38, v - 0.38
            along = (tu + tv) / math.sqrt(2)
            across = (tu - tv) / math.sqrt(2)
            if -0.22 <= along <= 0.2 and abs(across) <= 0.1:
                colour = RING
            acc[0] += colour[0]
            acc[1] += colour[1]
            acc[2] += colour[2]
            acc[3] += 255
    k = n * n
    a = acc[3] / k
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(int(round(c / (acc[3] / 255))) for c in acc[:3]) + (int(round(a)),)


def png(size):
    rows = b""
    for y in range(size):
        rows += b"\0" + b"".join(bytes(coverage(size, x, y)) for x in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    sizes = [int(s) for s in sys.argv[2:]] or SIZES
    out.mkdir(parents=True, exist_ok=True)
    for size in sizes:
        (out / f"quorvex-{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()
